/*
 * Packs depth and colour independently; a codec leaves kRaw only once its encoding has succeeded,
 * so it matches the bytes held. A missing or empty image leaves an empty vector.
 */
#include "FramePacking.h"

#include <zlib.h>

#include <cstring>

namespace FramePacking {

PackedFrame pack(const DepthFrame* depth, const ColourFrame* colour, const ColourEncoder& encodeColour) {
    PackedFrame packed;
    if (depth != nullptr && depth->millimetres.size() > 0) {
        const auto* samples = reinterpret_cast<const Bytef*>(depth->millimetres.getPixels());
        const uLong bytes = static_cast<uLong>(depth->millimetres.size() * sizeof(std::uint16_t));
        // packedBytes goes in as the room available, the worst case for this input, and comes back
        // as the length written.
        uLongf packedBytes = compressBound(bytes);
        packed.depth.resize(packedBytes);
        if (compress2(packed.depth.data(), &packedBytes, samples, bytes, 1) == Z_OK) {
            packed.depth.resize(packedBytes);
            packed.depthCodec = PackedFrame::kDeflate;
        } else {
            packed.depth.assign(samples, samples + bytes);
        }
    }
    if (colour != nullptr && colour->rgb.size() > 0) {
        if (encodeColour) packed.colour = encodeColour(*colour);
        // Empty here means either no encoder was given or it returned nothing.
        if (!packed.colour.empty()) {
            packed.colourCodec = PackedFrame::kJpeg;
        } else {
            packed.colour.assign(colour->rgb.getPixels(), colour->rgb.getPixels() + colour->rgb.size());
        }
    }
    return packed;
}

}  // namespace FramePacking
