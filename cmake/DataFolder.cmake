# depthview_data_file(TARGET SOURCE): after each link of TARGET, puts SOURCE into the data
# folder beside it, without ever overwriting a copy the user has edited there. A change
# of SOURCE relinks TARGET, so it reaches an untouched copy.
function(depthview_data_file target source)
  get_filename_component(name "${source}" NAME)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}-${name}.copied")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DDESTINATION=$<TARGET_FILE_DIR:${target}>/data/${name}
            -DSTAMP=${stamp} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CopyUnlessEdited.cmake
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${source})
endfunction()
