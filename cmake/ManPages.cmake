# Manual pages for the programs, made at build time from each one's --help by help2man, so
# they say what the program says. Where help2man is missing (the viewer's own set-up does
# not install it) there are none, and the packages are built without them.
find_program(HELP2MAN help2man)
set(DEPTHVIEW_MAN_PAGES OFF)
if(HELP2MAN)
  set(DEPTHVIEW_MAN_PAGES ON)
endif()

# depthview_man_page(TARGET PROGRAM_NAME COMPONENT "one-line description")
function(depthview_man_page target name component summary)
  if(NOT DEPTHVIEW_MAN_PAGES OR NOT TARGET ${target})
    return()
  endif()
  set(folder ${PROJECT_BINARY_DIR}/man)
  # The program under its own name (help2man names the page after it), run through the
  # emulator where cross-compiling.
  set(runner ${folder}/run/${name})
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  file(GENERATE OUTPUT ${runner} CONTENT "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:${target}>\" \"$@\"\n")
  add_custom_command(OUTPUT ${folder}/${name}.1.gz
    COMMAND chmod +x ${runner}
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION} --name=${summary}
            --output=${folder}/${name}.1 ${runner}
    COMMAND gzip -9nf ${folder}/${name}.1
    DEPENDS ${target} VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${folder}/${name}.1.gz)
  install(FILES ${folder}/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
