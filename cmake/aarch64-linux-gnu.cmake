# Cross-builds for 64-bit ARM (a Raspberry Pi running a 64-bit OS) with Debian's
# g++-aarch64-linux-gnu against a sysroot of unpacked arm64 packages, and runs what the
# build runs (test discovery, ctest) under qemu-aarch64-static.
#   -DDEPTHVIEW_SYSROOT=/path/to/sysroot   made by scripts/cross-arm64.sh
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEPTHVIEW_SYSROOT)
if(NOT DEPTHVIEW_SYSROOT)
  message(FATAL_ERROR "set DEPTHVIEW_SYSROOT to the arm64 sysroot (scripts/cross-arm64.sh makes it)")
endif()
set(CMAKE_SYSROOT ${DEPTHVIEW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${DEPTHVIEW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${DEPTHVIEW_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} "${DEPTHVIEW_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${DEPTHVIEW_SYSROOT}/usr/share/pkgconfig")

# The sysroot's own loader and C library: the cross toolchain's copy in
# /usr/aarch64-linux-gnu is another build of glibc, and mixing the two hangs at the first
# thread. Then the sysroot's libraries (OpenNI lives in /usr/lib), and an arm64 OpenNI
# module list instead of the host's.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${DEPTHVIEW_SYSROOT}
    -E "OPEN_NI_INSTALL_PATH=${DEPTHVIEW_SYSROOT}/openni" -E
    "LD_LIBRARY_PATH=${DEPTHVIEW_SYSROOT}/usr/lib/aarch64-linux-gnu:${DEPTHVIEW_SYSROOT}/usr/lib/aarch64-linux-gnu/pulseaudio:${DEPTHVIEW_SYSROOT}/lib/aarch64-linux-gnu:${DEPTHVIEW_SYSROOT}/usr/lib")
# Shared libraries that the sysroot's libraries need in turn.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${DEPTHVIEW_SYSROOT}/usr/lib/aarch64-linux-gnu -Wl,-rpath-link,${DEPTHVIEW_SYSROOT}/lib/aarch64-linux-gnu -Wl,-rpath-link,${DEPTHVIEW_SYSROOT}/usr/lib")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
