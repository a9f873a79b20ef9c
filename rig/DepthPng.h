#pragma once
// 16-bit greyscale PNG of depth samples, made for speed: zlib level 1 and no row
// filters, a third of the time of libpng's defaults for a little more size, and still a
// PNG every reader opens.
#include <cstdint>
#include <vector>

namespace DepthPng {

// Appends the PNG of `width` x `height` host-order samples to `out`; false (with `out`
// as it was) when libpng fails.
bool append(const std::uint16_t* samples, int width, int height, std::vector<std::uint8_t>& out);

}  // namespace DepthPng
