#pragma once
// The largest side a frame may have: ample for every OpenNI 1.x sensor (VGA, SXGA,
// UXGA), and small enough that nothing a damaged file claims is ever allocated.
#include <XnTypes.h>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

constexpr XnUInt32 kLargestFrameSide = 4096;

}  // namespace depthview
