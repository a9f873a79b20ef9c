# 64-bit ARM: a Raspberry Pi 3, 4, 5 or Zero 2 W running 64-bit Raspberry Pi OS.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DEPTHVIEW_TRIPLET aarch64-linux-gnu)
set(DEPTHVIEW_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/CrossDebian.cmake)
