#pragma once
// The largest side a frame may have: ample for every OpenNI 1.x sensor (VGA, SXGA,
// UXGA), and small enough that nothing a damaged file claims is ever allocated.
#include <XnTypes.h>

constexpr XnUInt32 kLargestFrameSide = 4096;
