# depthview_data_file(TARGET SOURCE): puts SOURCE into the data folder beside the programs
# at every build (before TARGET is built), without ever overwriting a copy the user has
# edited there: a deleted copy comes back, an untouched one follows changes of SOURCE.
# One copy step for each file, however many programs read it.
function(depthview_data_file target source)
  get_filename_component(name "${source}" NAME)
  string(MAKE_C_IDENTIFIER "${name}" id)
  set(copy depthview_data_${id})
  if(NOT TARGET ${copy})
    set(programs ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    if(NOT programs)
      set(programs ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    add_custom_target(${copy} ALL
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DDESTINATION=${programs}/data/${name}
              -DSTAMP=${PROJECT_BINARY_DIR}/${id}.copied -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CopyUnlessEdited.cmake
      VERBATIM)
  endif()
  add_dependencies(${target} ${copy})
endfunction()
