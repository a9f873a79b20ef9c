# 32-bit ARM as Debian's armhf builds it (ARMv7, VFPv3-D16, NEON only where the
# processor has it): a Raspberry Pi 2 or later running 32-bit Raspberry Pi OS. The
# emulated processor is a Pi 2's Cortex-A7.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(DEPTHVIEW_TRIPLET arm-linux-gnueabihf)
set(DEPTHVIEW_QEMU qemu-arm-static -cpu cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/CrossDebian.cmake)
