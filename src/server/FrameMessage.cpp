/*
 * Writes the fixed-size header that goes before a frame's samples, each field placed by its byte
 * offset. The compact header starts as a copy of the plain one and then replaces the mark and the
 * two sizes, so the fields both share are written in one place. A frame without depth or colour
 * gets zeros in that image's fields.
 */
#include "FrameMessage.h"

#include <cstring>

namespace {

template <class T>
void put(unsigned char* out, std::size_t at, T value) {
    // The page reads little-endian; these machines (x86, ARM) are.
    std::memcpy(out + at, &value, sizeof value);
}

}  // namespace

namespace FrameMessage {

void encodeHeader(const ServedFrame& frame, unsigned char* out) {
    const DepthFrame* depth = frame.depth();
    const ColourFrame* colour = frame.colour();
    std::memset(out, 0, kHeaderBytes);
    std::memcpy(out, "DVF1", 4);
    put(out, 4, depth ? depth->frameId : 0u);
    put(out, 8, colour ? colour->frameId : 0u);
    // The casts set how many bytes put writes: two here, so the width at 12 ends where the height
    // at 14 begins.
    put(out, 12, static_cast<std::uint16_t>(depth ? depth->millimetres.getWidth() : 0));
    put(out, 14, static_cast<std::uint16_t>(depth ? depth->millimetres.getHeight() : 0));
    put(out, 16, static_cast<std::uint16_t>(colour ? colour->rgb.getWidth() : 0));
    put(out, 18, static_cast<std::uint16_t>(colour ? colour->rgb.getHeight() : 0));
    put(out, 20, frame.maxDepth);
    put(out, 24, frame.depthRate);
    put(out, 28, frame.colourRate);
    put(out, 32, static_cast<std::uint32_t>(depthBytes(frame)));
    put(out, 36, static_cast<std::uint32_t>(colourBytes(frame)));
    put(out, 40, frame.takenMicros);
}

void encodePackedHeader(const ServedFrame& frame, const PackedFrame& packed, unsigned char* out) {
    encodeHeader(frame, out);
    std::memcpy(out, "DVF2", 4);
    put(out, 32, static_cast<std::uint32_t>(packed.depth.size()));
    put(out, 36, static_cast<std::uint32_t>(packed.colour.size()));
    std::memset(out + kHeaderBytes, 0, kPackedHeaderBytes - kHeaderBytes);
    out[48] = packed.depthCodec;
    out[49] = packed.colourCodec;
}

std::size_t depthBytes(const ServedFrame& frame) {
    // size() counts samples, not bytes: 640 by 480 gives 307200 samples and 614400 bytes.
    return frame.depth() ? frame.depth()->millimetres.size() * sizeof(std::uint16_t) : 0;
}

std::size_t colourBytes(const ServedFrame& frame) { return frame.colour() ? frame.colour()->rgb.size() : 0; }

}  // namespace FrameMessage
