# Turns a gzip-compressed PSF console font into a C++ source holding its bytes.
find_program(GZIP gzip REQUIRED)
get_filename_component(out_dir ${OUTPUT} DIRECTORY)
set(raw ${out_dir}/console-font.psf)
execute_process(COMMAND ${GZIP} -dc ${FONT} OUTPUT_FILE ${raw} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the console font ${FONT} (install console-setup-linux)")
endif()
file(READ ${raw} hex HEX)
file(SIZE ${raw} size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${FONT}.\n#include <cstddef>\n"
  "namespace ofkit __attribute__((visibility(\"hidden\"))) {\n"
  "extern const unsigned char ofConsoleFontData[] = {\n${bytes}\n};\n"
  "extern const std::size_t ofConsoleFontSize = ${size};\n"
  "}  // namespace ofkit\n")
