# cmake -DROOT=<project source> -DWORK=<scratch folder> -P DataFolderTest.cmake
# Builds a small project that puts a configuration into its data folder the way the
# viewer does, and checks that a user's edit of the copy survives rebuilds while an
# untouched copy follows the shipped file.
set(project "${WORK}/project")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${project}")
file(WRITE "${project}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.18)
project(data_folder_test C)
include(${ROOT}/cmake/DataFolder.cmake)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY \${CMAKE_BINARY_DIR}/bin)
add_executable(app main.c)
depthview_data_file(app \${CMAKE_SOURCE_DIR}/config.xml)
")
file(WRITE "${project}/main.c" "int main(void) { return 0; }\n")
file(WRITE "${project}/config.xml" "<shipped version=\"1\"/>\n")
set(copy "${build}/bin/data/config.xml")

function(build_it)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "build failed:\n${out}")
  endif()
endfunction()

function(expect_copy content why)
  file(READ "${copy}" actual)
  if(NOT actual STREQUAL content)
    message(FATAL_ERROR "${why}: the copy holds '${actual}', expected '${content}'")
  endif()
endfunction()

# Newer timestamps than the last build, whatever the file system's resolution.
function(touch_later file)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(TOUCH "${file}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -S "${project}" -B "${build}" RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "configure failed")
endif()
build_it()
expect_copy("<shipped version=\"1\"/>\n" "first build")

# The shipped file changes: an untouched copy follows it.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
file(WRITE "${project}/config.xml" "<shipped version=\"2\"/>\n")
build_it()
expect_copy("<shipped version=\"2\"/>\n" "shipped file changed, copy untouched")

# The user edits the copy; a source changes and the program is relinked.
file(WRITE "${copy}" "<edited by=\"the user\"/>\n")
touch_later("${project}/main.c")
build_it()
expect_copy("<edited by=\"the user\"/>\n" "relink after the user's edit")

# Even a new shipped file does not overwrite the edit.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
file(WRITE "${project}/config.xml" "<shipped version=\"3\"/>\n")
build_it()
expect_copy("<edited by=\"the user\"/>\n" "shipped file changed after the user's edit")

# Once the user removes the copy, the shipped one comes back at the next build, with
# nothing else changed (nothing is relinked).
file(REMOVE "${copy}")
build_it()
expect_copy("<shipped version=\"3\"/>\n" "copy removed")
message(STATUS "data folder copies: all cases hold")
