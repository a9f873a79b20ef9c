# What `cmake --install` puts where, the CMake package and pkg-config file for other
# projects, and the Debian packages (cpack -G DEB), split as Debian splits them:
#   depthview               the programs (viewer, player, probe, repair)
#   depthview-common        the editable configuration (/etc/depthview, a conffile) and the
#                           shared data folder (/usr/share/depthview) every program reads
#   libdepthview-capture-dev the capture library (no window), its headers, the CMake
#                           package and its pkg-config file
#   libdepthview-dev        the grabber and the kit's window on top: libraries, headers,
#                           pkg-config file
#   depthview-virtual-sensor the virtual sensor module, registered with OpenNI while installed
#   depthview-ros           the ROS node, where it is built
#   depthview-ros2          the ROS 2 node, where it is built
#   python3-depthview       the Python module, where it is built
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for the packages: libraries then go to the
# multiarch folder and the configuration to /etc.
include(CMakePackageConfigHelpers)
# Folders the install makes are 0755 whatever the builder's umask (Debian 13 gives users
# with their own group 002), as packages must have them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME depthview)
set(debian_files ${PROJECT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${debian_files})

# The libraries and their interface, in two: the capture library (no window, no GL) in
# libdepthview-capture-dev, so a headless program's build pulls no SDL or GLES; the
# grabber and the kit's window in libdepthview-dev, on top of it.
install(TARGETS depthview_kit_core depthview_capture EXPORT depthviewCaptureTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT capturedev)
install(TARGETS depthview_kit depthview_grabber EXPORT depthviewTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
set(kit_core_headers ofImage.h ofLog.h ofPixels.h ofQuitSignals.h ofThread.h ofUtils.h)
file(GLOB kit_headers RELATIVE ${PROJECT_SOURCE_DIR}/kit/include ${PROJECT_SOURCE_DIR}/kit/include/*.h)
list(REMOVE_ITEM kit_headers ${kit_core_headers})
list(TRANSFORM kit_core_headers PREPEND ${PROJECT_SOURCE_DIR}/kit/include/)
list(TRANSFORM kit_headers PREPEND ${PROJECT_SOURCE_DIR}/kit/include/)
file(GLOB capture_headers ${PROJECT_SOURCE_DIR}/src/capture/include/*.h)
file(GLOB grabber_headers ${PROJECT_SOURCE_DIR}/src/grabber/include/*.h)
install(FILES ${kit_core_headers} ${capture_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/depthview
        COMPONENT capturedev)
install(FILES ${kit_headers} ${grabber_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/depthview COMPONENT dev)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/depthview)
install(EXPORT depthviewCaptureTargets NAMESPACE depthview:: DESTINATION ${package_dir} COMPONENT capturedev)
install(EXPORT depthviewTargets NAMESPACE depthview:: DESTINATION ${package_dir} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/depthviewConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/depthviewConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/depthviewConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/depthviewConfig.cmake ${PROJECT_BINARY_DIR}/depthviewConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/FindOpenNI.cmake
        DESTINATION ${package_dir} COMPONENT capturedev)
# depthview-capture: the capture library alone; depthview: the grabber, with a window.
# Relocatable: the prefix is found from the folder the file is installed in.
file(RELATIVE_PATH pc_prefix_from_here /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_prefix_from_here "${pc_prefix_from_here}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/depthview-capture.pc.in ${PROJECT_BINARY_DIR}/depthview-capture.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/depthview.pc.in ${PROJECT_BINARY_DIR}/depthview.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/depthview-capture.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT capturedev)
install(FILES ${PROJECT_BINARY_DIR}/depthview.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The configuration users edit, in /etc (a conffile: an upgrade keeps an edited one), and
# the data folder installed programs read (their data-folder rule), which links to it.
set(config_dir ${CMAKE_INSTALL_FULL_SYSCONFDIR}/depthview)
set(shared_data ${CMAKE_INSTALL_DATADIR}/depthview)
install(FILES ${PROJECT_SOURCE_DIR}/data/OpenNIGrabber_config.xml DESTINATION ${config_dir} COMPONENT common)
file(CREATE_LINK ${config_dir}/OpenNIGrabber_config.xml ${debian_files}/OpenNIGrabber_config.xml SYMBOLIC)
install(FILES ${debian_files}/OpenNIGrabber_config.xml DESTINATION ${shared_data} COMPONENT common)
file(WRITE ${debian_files}/common/conffiles "${config_dir}/OpenNIGrabber_config.xml\n")

if(DEPTHVIEW_PROGRAMS)
  install(TARGETS depthview depthview_player depthview_repair depthview_probe
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  depthview_man_page(depthview depthview depthview "live viewer for OpenNI 1.x depth sensors")
  depthview_man_page(depthview_player depthview-player depthview
                     "play an OpenNI recording: colour, depth and the coloured point cloud")
  depthview_man_page(depthview_repair depthview-repair depthview "make a recording cut short play again")
  depthview_man_page(depthview_probe depthview-probe depthview "read a depth sensor without a window")
  # Units that start --serve or --record at boot, and examples of their settings.
  install(FILES ${PROJECT_SOURCE_DIR}/data/systemd/depthview-serve.service
                ${PROJECT_SOURCE_DIR}/data/systemd/depthview-record@.service DESTINATION lib/systemd/system)
  install(FILES ${PROJECT_SOURCE_DIR}/data/systemd/depthview-serve.default
                ${PROJECT_SOURCE_DIR}/data/systemd/depthview-record.default
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/depthview)
  if(TARGET depthview_convert)
    install(TARGETS depthview_convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    depthview_man_page(depthview_convert depthview-convert depthview "convert a recording between ONI and MCAP")
  endif()
  # The virtual sensor, in a package of its own: registered, OpenNI may pick it over a
  # real sensor, so it is registered only while that package is installed.
  set(sensor_dir ${CMAKE_INSTALL_LIBDIR}/depthview)
  install(TARGETS depthview_virtual_sensor LIBRARY DESTINATION ${sensor_dir} COMPONENT sensor)
  set(VIRTUAL_SENSOR_MODULE ${CMAKE_INSTALL_PREFIX}/${sensor_dir}/libdepthview-virtual-sensor.so)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/sensor-postinst.in ${debian_files}/sensor/postinst @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/sensor-prerm.in ${debian_files}/sensor/prerm @ONLY)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# Each package's copyright and changelog, as Debian wants them.
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > ${changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
add_custom_target(depthview_changelog ALL DEPENDS ${changelog_gz})
function(depthview_package_documents component package)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()
depthview_package_documents(depthview depthview)
depthview_package_documents(common depthview-common)
depthview_package_documents(capturedev libdepthview-capture-dev)
depthview_package_documents(dev libdepthview-dev)
if(DEPTHVIEW_PROGRAMS)
  depthview_package_documents(sensor depthview-virtual-sensor)
endif()

# The ROS node, its systemd unit and an example of its settings; it reads the shared data
# folder as the other programs do.
if(TARGET depthview_ros)
  install(TARGETS depthview_ros RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ros)
  depthview_man_page(depthview_ros depthview_ros ros "ROS 1 depth camera node for OpenNI 1.x depth sensors")
  # As ROS's tools find a package installed from Debian: its package.xml and launch
  # files in share/NAME, its nodes in lib/NAME.
  install(FILES ${DEPTHVIEW_ROS_PACKAGE_DIR}/package.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/depthview_ros COMPONENT ros)
  install(FILES ${PROJECT_SOURCE_DIR}/ros/launch/depthview.launch
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/depthview_ros/launch COMPONENT ros)
  file(CREATE_LINK ../../bin/depthview_ros ${debian_files}/depthview_ros-node SYMBOLIC)
  install(FILES ${debian_files}/depthview_ros-node DESTINATION lib/depthview_ros RENAME depthview_ros COMPONENT ros)
  install(FILES ${PROJECT_SOURCE_DIR}/ros/systemd/depthview-ros@.service DESTINATION lib/systemd/system COMPONENT ros)
  install(FILES ${PROJECT_SOURCE_DIR}/ros/systemd/depthview-ros.default
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/depthview-ros COMPONENT ros)
  depthview_package_documents(ros depthview-ros)
endif()

# The ROS 2 node, its systemd unit and an example of its settings.
if(TARGET depthview_ros2)
  install(TARGETS depthview_ros2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ros2)
  depthview_man_page(depthview_ros2 depthview_ros2 ros2 "ROS 2 depth camera node for OpenNI 1.x depth sensors, on DDS")
  install(FILES ${PROJECT_SOURCE_DIR}/ros2/systemd/depthview-ros2@.service DESTINATION lib/systemd/system COMPONENT ros2)
  install(FILES ${PROJECT_SOURCE_DIR}/ros2/systemd/depthview-ros2.default
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/depthview-ros2 COMPONENT ros2)
  depthview_package_documents(ros2 depthview-ros2)
endif()

# The Python module, as Debian installs Python packages: in the dist-packages folder every
# Python 3 of the release reads.
if(TARGET depthview_python)
  set(python_package_dir lib/python3/dist-packages/depthview)
  install(TARGETS depthview_python LIBRARY DESTINATION ${python_package_dir} COMPONENT python)
  install(FILES ${PROJECT_SOURCE_DIR}/python/depthview/__init__.py ${PROJECT_SOURCE_DIR}/python/depthview/__init__.pyi
                ${PROJECT_SOURCE_DIR}/python/depthview/py.typed DESTINATION ${python_package_dir} COMPONENT python)
  depthview_package_documents(python python3-depthview)
endif()

# The Debian packages, for the Debian release they are built on (a cross build's sysroot
# comes from that release's package lists too): their version says which, as 0.5.0~deb13u1, so one archive can hold a build
# for each and each sorts below the plain 0.5.0 to come. Built for each release anew;
# the next version raises PROJECT_VERSION and the changelog.
if(NOT DEPTHVIEW_DEBIAN_RELEASE)
  set(release_number 12)
  if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release version_line REGEX "^VERSION_ID=")
    string(REGEX MATCH "[0-9]+" found_number "${version_line}")
    if(found_number)
      set(release_number ${found_number})
    endif()
  endif()
  set(DEPTHVIEW_DEBIAN_RELEASE ${release_number} CACHE STRING "the Debian release the packages are for (12, 13)")
endif()
set(package_version ${PROJECT_VERSION}~deb${DEPTHVIEW_DEBIAN_RELEASE}u1)

# A package puts its files under /usr and its configuration in /etc; a tree configured
# for another prefix (the default /usr/local) would make packages with the wrong paths.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(refusal ${PROJECT_BINARY_DIR}/debian/RefuseOtherPrefixes.cmake)
  file(WRITE ${refusal} "message(FATAL_ERROR \"depthview: this tree installs to ${CMAKE_INSTALL_PREFIX}; \"
    \"packages need /usr: cmake -S ${PROJECT_SOURCE_DIR} -B ${PROJECT_BINARY_DIR} -DCMAKE_INSTALL_PREFIX=/usr && \"
    \"cmake --build ${PROJECT_BINARY_DIR} && (cd ${PROJECT_BINARY_DIR} && cpack -G DEB)\")\n")
  set(CPACK_PROJECT_CONFIG_FILE ${refusal})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME depthview)
set(CPACK_PACKAGE_VERSION ${package_version})
# A placeholder until the project has a list to write to: .invalid is reserved never to
# resolve (RFC 2606), so nothing is ever sent there.
set(CPACK_PACKAGE_CONTACT "depthview developers <maintainers@depthview.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Programs as Debian ships them: without their symbols.
set(CPACK_STRIP_FILES ON)
set(same_version "(= ${package_version})")
# Control files 0644 and maintainer scripts 0755, whatever the umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# 0.4.0 was one package: the headers, the configuration (then in /usr/libexec) and the
# data moved to packages of their own.
set(before_the_split "depthview (<< 0.5.0~)")
foreach(component COMMON CAPTUREDEV DEV SENSOR ROS)
  set(CPACK_DEBIAN_${component}_PACKAGE_BREAKS "${before_the_split}")
  set(CPACK_DEBIAN_${component}_PACKAGE_REPLACES "${before_the_split}")
endforeach()

set(CPACK_DEBIAN_DEPTHVIEW_PACKAGE_NAME depthview)
set(CPACK_DEBIAN_COMMON_PACKAGE_NAME depthview-common)
set(CPACK_DEBIAN_CAPTUREDEV_PACKAGE_NAME libdepthview-capture-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libdepthview-dev)
set(CPACK_DEBIAN_SENSOR_PACKAGE_NAME depthview-virtual-sensor)
set(CPACK_DEBIAN_ROS_PACKAGE_NAME depthview-ros)
set(CPACK_DEBIAN_ROS2_PACKAGE_NAME depthview-ros2)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-depthview)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_COMMON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_CAPTUREDEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_ROS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_ROS2_PACKAGE_SECTION science)
foreach(component common programs)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/config-carry-preinst.in ${debian_files}/${component}/preinst @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/config-carry-postinst.in ${debian_files}/${component}/postinst @ONLY)
endforeach()
set(CPACK_DEBIAN_COMMON_PACKAGE_CONTROL_EXTRA
    "${debian_files}/common/conffiles;${debian_files}/common/preinst;${debian_files}/common/postinst")
set(CPACK_DEBIAN_DEPTHVIEW_PACKAGE_CONTROL_EXTRA "${debian_files}/programs/preinst;${debian_files}/programs/postinst")
set(CPACK_DEBIAN_SENSOR_PACKAGE_CONTROL_EXTRA "${debian_files}/sensor/postinst;${debian_files}/sensor/prerm")
set(CPACK_DEBIAN_SENSOR_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Each description starts with its one-line summary; lines below 80 characters.
set(CPACK_COMPONENT_DEPTHVIEW_DESCRIPTION "live viewer for OpenNI 1.x depth sensors
depthview shows an OpenNI 1.x depth sensor's depth and colour images side by
side, made for the Raspberry Pi, with controls for colourings, registration,
recording and playback, and a browser view. The package holds the viewer, an
example player, a headless probe and the recording tool.")
set(CPACK_COMPONENT_COMMON_DESCRIPTION "configuration and data shared by the depthview programs
The OpenNI configuration the depthview programs open by default, in
/etc/depthview, and the data folder they read it from.")
set(CPACK_COMPONENT_CAPTUREDEV_DESCRIPTION "development files for the depthview capture library
The capture library for OpenNI 1.x depth sensors and recordings: frame sets,
recording and playback without a window, GL or SDL. Static libraries,
headers, the CMake package and a pkg-config file (depthview-capture).")
set(CPACK_COMPONENT_DEV_DESCRIPTION "development files for the depthview grabber and kit
The OpenNI grabber with textures and drawing, and the small application
framework it builds on, on top of the capture library: static libraries,
headers and a pkg-config file (depthview).")
set(CPACK_COMPONENT_SENSOR_DESCRIPTION "virtual depth sensor module for OpenNI 1.x
An OpenNI module with two virtual sensors that render a moving scene, for
trying the depthview programs without a sensor. It is registered with OpenNI
while the package is installed; OpenNI may then pick it over a real sensor.")
set(CPACK_COMPONENT_ROS2_DESCRIPTION "ROS 2 depth camera node for OpenNI 1.x depth sensors, on DDS
depthview_ros2 publishes one sensor (or an OpenNI recording) as a ROS 2 depth
camera straight on DDS (Cyclone DDS), as ROS 2 puts it on the wire, so ROS 2
computers on the network read it with nothing of ROS installed here: images,
camera info and the static transforms, each built only while read. A systemd
unit runs one node per sensor.")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python module for OpenNI 1.x depth sensors and recordings
The depthview module opens a sensor, a configuration or an OpenNI recording
and hands its frames to Python as NumPy arrays that share the capture's
memory: depth in millimetres, colour, frame IDs and timestamps, the camera's
intrinsics and the points in metres, with registration, mirror, playback and
recording controls.")
set(CPACK_COMPONENT_ROS_DESCRIPTION "ROS 1 depth camera node for OpenNI 1.x depth sensors
depthview_ros publishes one sensor (or an OpenNI recording) as a ROS depth
camera: images, camera info, compressed and compressedDepth images, point
clouds and the static transforms, each built only while subscribed. A
systemd unit runs one node per sensor against a central roscore.")

# What the -dev packages' headers, CMake package and pkg-config files need to build;
# Debian 13 replaced pkg-config with pkgconf.
set(pkg_config_package pkg-config)
if(DEPTHVIEW_DEBIAN_RELEASE GREATER_EQUAL 13)
  set(pkg_config_package pkgconf)
endif()
set(CPACK_DEBIAN_CAPTUREDEV_PACKAGE_DEPENDS "libopenni-dev, libpoco-dev, libpng-dev, ${pkg_config_package}")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libdepthview-capture-dev ${same_version}, libsdl2-dev, libgles-dev")
set(CPACK_DEBIAN_SENSOR_PACKAGE_DEPENDS "openni-utils")  # niReg, for the maintainer scripts
# The programs read the shared configuration; SDL loads EGL and the GL driver at run
# time, where dpkg-shlibdeps cannot see them: without Mesa's drivers (not even its
# software renderer) no window opens.
set(programs_depend "depthview-common ${same_version}")
set(window_depends "libegl1, libgl1-mesa-dri")
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps cannot see the sysroot's packages: the same names as a native build finds.
  string(REGEX MATCH "^[a-z0-9_]+" cross_machine "${CMAKE_SYSTEM_PROCESSOR}")
  if(cross_machine STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  endif()
  # Named as the release names them: Debian 13 has Poco 100 and the t64 libraries (armhf
  # without the old names).
  if(DEPTHVIEW_DEBIAN_RELEASE GREATER_EQUAL 13)
    set(openni libopenni0t64)
    set(poco "libpocofoundation100, libpocoxml100")
    set(poco_net libpoconet100)
    set(png libpng16-16t64)
    set(roscpp "libroscpp4t64, libxmlrpcpp3t64, libcamera-info-manager0t64")
    set(ddsc libddsc0t64)
    set(poco_json libpocojson100)
  else()
    set(openni libopenni0)
    set(poco "libpocofoundation80, libpocoxml80")
    set(poco_net libpoconet80)
    set(png libpng16-16)
    set(roscpp "libroscpp4d, libxmlrpcpp3d, libcamera-info-manager0d")
    set(ddsc libddsc0debian)
    set(poco_json libpocojson80)
  endif()
  # The viewer's --ros2 publishes with the ROS 2 node's code, where Cyclone DDS was found.
  set(viewer_ros2)
  if(TARGET depthview_ros2_camera)
    set(viewer_ros2 ", ${ddsc}, libjpeg62-turbo")
  endif()
  # --foxglove (Poco's JSON) and MCAP recordings (zstd) ride on the same.
  if(TARGET depthview_foxglove)
    string(APPEND viewer_ros2 ", ${poco_json}")
  endif()
  if(TARGET depthview_mcap_file)
    string(APPEND viewer_ros2 ", libzstd1, liblz4-1")
  endif()
  set(CPACK_DEBIAN_DEPTHVIEW_PACKAGE_DEPENDS "${programs_depend}, libc6, libstdc++6, libgcc-s1, ${openni}, ${poco}, ${poco_net}, libsdl2-2.0-0, libgles1, libgles2, ${window_depends}, ${png}${viewer_ros2}")
  set(CPACK_DEBIAN_SENSOR_PACKAGE_DEPENDS "${CPACK_DEBIAN_SENSOR_PACKAGE_DEPENDS}, libc6, libstdc++6, libgcc-s1, ${openni}")
  set(CPACK_DEBIAN_ROS_PACKAGE_DEPENDS "${programs_depend}, libc6, libstdc++6, libgcc-s1, ${openni}, ${poco}, ${png}, libjpeg62-turbo, ${roscpp}, librosconsole3d, libroscpp-serialization0d, librostime1d")
  set(CPACK_DEBIAN_ROS2_PACKAGE_DEPENDS "${programs_depend}, libc6, libstdc++6, libgcc-s1, ${openni}, ${poco}, ${png}, libjpeg62-turbo, ${ddsc}")
  set(python_libraries ", libc6, libstdc++6, libgcc-s1, ${openni}, ${poco}")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_DEPTHVIEW_PACKAGE_DEPENDS "${programs_depend}, ${window_depends}")
  set(CPACK_DEBIAN_ROS_PACKAGE_DEPENDS "${programs_depend}")
  set(CPACK_DEBIAN_ROS2_PACKAGE_DEPENDS "${programs_depend}")
  set(python_libraries "")
endif()
# The module is built for one Python version (its file name says which) and finds NumPy
# at run time.
if(TARGET depthview_python)
  string(REGEX MATCH "^[0-9]+" python_major "${DEPTHVIEW_PYTHON_VERSION}")
  string(REGEX MATCH "[0-9]+$" python_minor "${DEPTHVIEW_PYTHON_VERSION}")
  math(EXPR python_next_minor "${python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "${programs_depend}, python3 (>= ${DEPTHVIEW_PYTHON_VERSION}~), python3 (<< ${python_major}.${python_next_minor}), python3-numpy${python_libraries}")
endif()
include(CPack)
