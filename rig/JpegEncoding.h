#pragma once
// Colour as a JPEG file in memory, for the compressed topic.
#include <cstdint>
#include <vector>

namespace JpegEncoding {
// `rgb`: width x height pixels, R G B. Empty when libjpeg fails.
std::vector<std::uint8_t> encode(const std::uint8_t* rgb, int width, int height, int quality);
}  // namespace JpegEncoding
