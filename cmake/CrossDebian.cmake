# Shared by the cross toolchain files: builds with Debian's cross compiler for
# DEPTHVIEW_TRIPLET against a sysroot of unpacked packages, and runs what the build runs
# (test discovery, ctest) under DEPTHVIEW_QEMU.
#   -DDEPTHVIEW_SYSROOT=/path/to/sysroot   made by scripts/cross-build.sh
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${DEPTHVIEW_TRIPLET}-gcc)
# Debian's multiarch folder, for the sysroot's libraries and for what is installed.
set(CMAKE_LIBRARY_ARCHITECTURE ${DEPTHVIEW_TRIPLET})
set(CMAKE_CXX_COMPILER ${DEPTHVIEW_TRIPLET}-g++)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEPTHVIEW_SYSROOT)
if(NOT DEPTHVIEW_SYSROOT)
  message(FATAL_ERROR "set DEPTHVIEW_SYSROOT to the ${DEPTHVIEW_TRIPLET} sysroot (scripts/cross-build.sh makes it)")
endif()
set(CMAKE_SYSROOT ${DEPTHVIEW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${DEPTHVIEW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${DEPTHVIEW_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} "${DEPTHVIEW_SYSROOT}/usr/lib/${DEPTHVIEW_TRIPLET}/pkgconfig:${DEPTHVIEW_SYSROOT}/usr/share/pkgconfig")

# The sysroot's own loader and C library: the cross toolchain's copy in
# /usr/<triplet> is another build of glibc, and mixing the two hangs at the first
# thread. Then the sysroot's libraries (OpenNI lives in /usr/lib), and an OpenNI module
# list of this architecture instead of the host's.
set(lib ${DEPTHVIEW_SYSROOT}/usr/lib/${DEPTHVIEW_TRIPLET})
set(CMAKE_CROSSCOMPILING_EMULATOR ${DEPTHVIEW_QEMU} -L ${DEPTHVIEW_SYSROOT}
    -E "OPEN_NI_INSTALL_PATH=${DEPTHVIEW_SYSROOT}/openni" -E
    "LD_LIBRARY_PATH=${lib}:${lib}/pulseaudio:${DEPTHVIEW_SYSROOT}/lib/${DEPTHVIEW_TRIPLET}:${DEPTHVIEW_SYSROOT}/usr/lib")
# Shared libraries that the sysroot's libraries need in turn.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${lib} -Wl,-rpath-link,${DEPTHVIEW_SYSROOT}/lib/${DEPTHVIEW_TRIPLET} -Wl,-rpath-link,${DEPTHVIEW_SYSROOT}/usr/lib")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
