#include "CompressedImages.h"

#include "JpegEncoding.h"

#include <ofImage.h>

#include <cstring>
#include <string>

namespace CompressedImages {

const char* const kColourFormat = "rgb8; jpeg compressed bgr8";
const char* const kDepthFormat = "16UC1; compressedDepth png";

std::vector<std::uint8_t> colourJpeg(const ColourFrame& colour, int quality) {
    return JpegEncoding::encode(colour.rgb.getPixels(), colour.rgb.getWidth(), colour.rgb.getHeight(), quality);
}

std::vector<std::uint8_t> depthPng(const DepthFrame& depth) {
    std::string png;
    if (!ofEncodePng(depth.millimetres, png)) return {};
    const std::int32_t format = 0;
    const float parameters[2] = {0.0f, 0.0f};
    std::vector<std::uint8_t> payload(12 + png.size());
    std::memcpy(payload.data(), &format, 4);
    std::memcpy(payload.data() + 4, parameters, 8);
    std::memcpy(payload.data() + 12, png.data(), png.size());
    return payload;
}

}  // namespace CompressedImages
