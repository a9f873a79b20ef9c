/*
 * Builds image payloads as byte vectors. Colour goes straight to the JPEG encoder; depth starts
 * with a 12-byte header, and the PNG or RVL encoder appends to the same vector. Callers must give
 * depthFormat and compressedDepth the same codec, because the header does not tell which one
 * follows.
 */
#include "CompressedImages.h"

#include "DepthPng.h"
#include "JpegEncoding.h"
#include "RvlEncoding.h"

#include <cstring>
#include <string>

namespace CompressedImages {

const char* const kColourFormat = "rgb8; jpeg compressed bgr8";

std::vector<std::uint8_t> colourJpeg(const ColourFrame& colour, int quality) {
    return JpegEncoding::encode(colour.rgb.getPixels(), colour.rgb.getWidth(), colour.rgb.getHeight(), quality);
}

// An unknown name leaves codec as it was.
bool parseDepthCodec(const std::string& name, DepthCodec& codec) {
    if (name == "png") {
        codec = DepthCodec::Png;
    } else if (name == "rvl") {
        codec = DepthCodec::Rvl;
    } else {
        return false;
    }
    return true;
}

const char* depthFormat(DepthCodec codec) {
    return codec == DepthCodec::Rvl ? "16UC1; compressedDepth rvl" : "16UC1; compressedDepth png";
}

std::vector<std::uint8_t> compressedDepth(const DepthFrame& depth, DepthCodec codec) {
    const std::int32_t format = 0;
    const float parameters[2] = {0.0f, 0.0f};
    std::vector<std::uint8_t> payload(12);
    std::memcpy(payload.data(), &format, 4);
    std::memcpy(payload.data() + 4, parameters, 8);
    const auto width = static_cast<std::int32_t>(depth.millimetres.getWidth());
    const auto height = static_cast<std::int32_t>(depth.millimetres.getHeight());
    if (codec == DepthCodec::Rvl) {
        for (const std::int32_t size : {width, height}) {
            // Shifting puts the low byte first on any machine: 640 becomes 80 02 00 00 in hex.
            for (int shift = 0; shift < 32; shift += 8) payload.push_back(static_cast<std::uint8_t>(size >> shift));
        }
        RvlEncoding::append(depth.millimetres.getPixels(), static_cast<std::size_t>(width) * height, payload);
        return payload;
    }
    // Returns nothing at all on failure, so a header without an image is never sent.
    if (!DepthPng::append(depth.millimetres.getPixels(), width, height, payload)) return {};
    return payload;
}

}  // namespace CompressedImages
