#pragma once
// Expands packed RGB pixels to RGBA with alpha 255: GL ES uploads four-channel pixels
// far faster than three-channel ones (12 to 14 times on a software renderer).
#include <cstddef>
#include <cstdint>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace RgbToRgba {

// On the vector unit where the processor has one (SSSE3 on a PC, NEON on a Pi).
void expand(const std::uint8_t* rgb, std::uint8_t* rgba, std::size_t pixels);
// One pixel at a time: the reference.
void expandScalar(const std::uint8_t* rgb, std::uint8_t* rgba, std::size_t pixels);

}  // namespace RgbToRgba

}  // namespace depthview
