# Finds OpenNI 1.x (Debian's libopenni-dev ships no CMake or pkg-config file) and
# defines the imported target OpenNI::OpenNI.
find_path(OPENNI_INCLUDE_DIR XnCppWrapper.h PATH_SUFFIXES ni)
find_library(OPENNI_LIBRARY OpenNI)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenNI REQUIRED_VARS OPENNI_LIBRARY OPENNI_INCLUDE_DIR)
if(OpenNI_FOUND AND NOT TARGET OpenNI::OpenNI)
  add_library(OpenNI::OpenNI UNKNOWN IMPORTED)
  set_target_properties(OpenNI::OpenNI PROPERTIES
    IMPORTED_LOCATION ${OPENNI_LIBRARY}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${OPENNI_INCLUDE_DIR}
    INTERFACE_INCLUDE_DIRECTORIES ${OPENNI_INCLUDE_DIR})
endif()
