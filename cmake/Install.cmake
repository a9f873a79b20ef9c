# What `cmake --install` puts where, the CMake package and pkg-config file for other
# projects, and the Debian package (cpack -G DEB).
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)
# Two Debian packages: depthview (everything below without a component) and, where the
# ROS node is built, depthview-ros.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME depthview)

# The libraries and their interface.
install(TARGETS depthview_kit_core depthview_kit depthview_capture depthview_grabber EXPORT depthviewTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB kit_headers ${PROJECT_SOURCE_DIR}/kit/include/*.h)
file(GLOB grabber_headers ${PROJECT_SOURCE_DIR}/src/capture/include/*.h ${PROJECT_SOURCE_DIR}/src/grabber/include/*.h)
install(FILES ${kit_headers} ${grabber_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/depthview)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/depthview)
install(EXPORT depthviewTargets NAMESPACE depthview:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/depthviewConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/depthviewConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/depthviewConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/depthviewConfig.cmake ${PROJECT_BINARY_DIR}/depthviewConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/FindOpenNI.cmake
        DESTINATION ${package_dir})
# depthview-capture: the capture library alone; depthview: the grabber, with a window.
# Relocatable: the prefix is found from the folder the file is installed in.
file(RELATIVE_PATH pc_prefix_from_here /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_prefix_from_here "${pc_prefix_from_here}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/depthview-capture.pc.in ${PROJECT_BINARY_DIR}/depthview-capture.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/depthview.pc.in ${PROJECT_BINARY_DIR}/depthview.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/depthview-capture.pc ${PROJECT_BINARY_DIR}/depthview.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(DEPTHVIEW_PROGRAMS)
  # The programs find their data folder beside the executable, so they live in a folder of
  # their own with data/ in it; bin/ holds links to them.
  set(program_dir ${CMAKE_INSTALL_LIBEXECDIR}/depthview)
  install(TARGETS depthview depthview_recording_player depthview_oni_writer depthview_depth_probe
          RUNTIME DESTINATION ${program_dir})
  install(FILES ${PROJECT_SOURCE_DIR}/data/OpenNIGrabber_config.xml DESTINATION ${program_dir}/data)
  set(links ${PROJECT_BINARY_DIR}/bin-links)
  file(MAKE_DIRECTORY ${links})
  file(RELATIVE_PATH to_programs /${CMAKE_INSTALL_BINDIR} /${program_dir})
  foreach(program depthview recording_player oni_writer depth_probe)
    file(CREATE_LINK ${to_programs}/${program} ${links}/${program} SYMBOLIC)
    install(FILES ${links}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
  depthview_man_page(depthview depthview depthview "live viewer for OpenNI 1.x depth sensors")
  depthview_man_page(depthview_recording_player recording_player depthview
                     "play an OpenNI recording: colour, depth and the coloured point cloud")
  depthview_man_page(depthview_oni_writer oni_writer depthview "write OpenNI recordings of synthetic scenes")
  depthview_man_page(depthview_depth_probe depth_probe depthview "read a depth sensor without a window")
  # Installed, not registered: registered, OpenNI might pick it over a real sensor.
  install(TARGETS depthview_virtual_sensor LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/depthview)
  install(FILES ${PROJECT_SOURCE_DIR}/scripts/register-virtual-sensor.sh
          PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
          DESTINATION ${program_dir})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Each package's copyright and changelog, as Debian wants them.
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > ${changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
add_custom_target(depthview_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The ROS node: a folder of its own with its data folder, a link in bin/, the systemd
# unit and an example of its settings.
if(TARGET depthview_ros)
  set(ros_dir ${CMAKE_INSTALL_LIBEXECDIR}/depthview-ros)
  install(TARGETS depthview_ros RUNTIME DESTINATION ${ros_dir} COMPONENT ros)
  install(FILES ${PROJECT_SOURCE_DIR}/data/OpenNIGrabber_config.xml DESTINATION ${ros_dir}/data COMPONENT ros)
  file(RELATIVE_PATH to_ros /${CMAKE_INSTALL_BINDIR} /${ros_dir})
  file(CREATE_LINK ${to_ros}/depthview_ros ${links}/depthview_ros SYMBOLIC)
  install(FILES ${links}/depthview_ros DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ros)
  depthview_man_page(depthview_ros depthview_ros ros "ROS 1 depth camera node for OpenNI 1.x depth sensors")
  install(FILES ${PROJECT_SOURCE_DIR}/ros/systemd/depthview-ros@.service DESTINATION lib/systemd/system COMPONENT ros)
  install(FILES ${PROJECT_SOURCE_DIR}/ros/systemd/depthview-ros.default ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
                ${changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/depthview-ros COMPONENT ros)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME depthview)
set(CPACK_DEBIAN_DEPTHVIEW_PACKAGE_NAME depthview)
set(CPACK_DEBIAN_ROS_PACKAGE_NAME depthview-ros)
set(CPACK_DEBIAN_ROS_PACKAGE_SECTION science)
# Each description starts with its one-line summary; lines below 80 characters.
set(CPACK_COMPONENT_ROS_DESCRIPTION "ROS 1 depth camera node for OpenNI 1.x depth sensors
depthview_ros publishes one sensor (or an OpenNI recording) as a ROS depth
camera: images, camera info, compressed and compressedDepth images, point
clouds and the static transforms, each built only while subscribed. A
systemd unit runs one node per sensor against a central roscore.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A placeholder until the project has a list to write to: .invalid is reserved never to
# resolve (RFC 2606), so nothing is ever sent there.
set(CPACK_PACKAGE_CONTACT "depthview developers <maintainers@depthview.invalid>")
set(CPACK_COMPONENT_DEPTHVIEW_DESCRIPTION "live viewer and grabber library for OpenNI 1.x depth sensors
depthview shows an OpenNI 1.x depth sensor's depth and colour images side by
side, made for the Raspberry Pi. The package holds the viewer, an example
player, a headless probe, the recording tool, a virtual sensor module
(installed, not registered), and the grabber and kit libraries with their
headers, CMake package and pkg-config file.")
# Programs as Debian ships them: without their symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# For building against the libraries.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libopenni-dev, libpoco-dev, libsdl2-dev, libgles-dev, libpng-dev, pkg-config")
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps cannot see the sysroot's packages: the same names as a native build finds.
  string(REGEX MATCH "^[a-z0-9_]+" cross_machine "${CMAKE_SYSTEM_PROCESSOR}")
  if(cross_machine STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  endif()
  # (Both names: with a single component CPack builds one package, from the plain variable.)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libopenni0, libpocofoundation80, libpocoxml80, libpoconet80, libsdl2-2.0-0, libgles1, libegl1, libgl1-mesa-dri, libpng16-16")
  set(CPACK_DEBIAN_DEPTHVIEW_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
  set(CPACK_DEBIAN_ROS_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libopenni0, libpocofoundation80, libpocoxml80, libpng16-16, libjpeg62-turbo, libroscpp4d, librosconsole3d, libroscpp-serialization0d, librostime1d, libxmlrpcpp3d")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # SDL loads EGL and the GL driver at run time, where dpkg-shlibdeps cannot see them;
  # without Mesa's drivers (not even its software renderer) no window opens. (With one
  # component CPack builds one package, from the plain variable.)
  if(TARGET depthview_ros)
    set(CPACK_DEBIAN_DEPTHVIEW_PACKAGE_DEPENDS "libegl1, libgl1-mesa-dri")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl1, libgl1-mesa-dri")
  endif()
endif()
include(CPack)
