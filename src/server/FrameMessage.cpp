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
    const std::size_t depthBytes = frame.depth.size() * sizeof(std::uint16_t);
    const std::size_t colourBytes = frame.colour.size();
    std::memset(out, 0, kHeaderBytes);
    std::memcpy(out, "DVF1", 4);
    put(out, 4, frame.depthFrameId);
    put(out, 8, frame.colourFrameId);
    put(out, 12, static_cast<std::uint16_t>(frame.depth.empty() ? 0 : frame.depthWidth));
    put(out, 14, static_cast<std::uint16_t>(frame.depth.empty() ? 0 : frame.depthHeight));
    put(out, 16, static_cast<std::uint16_t>(frame.colour.empty() ? 0 : frame.colourWidth));
    put(out, 18, static_cast<std::uint16_t>(frame.colour.empty() ? 0 : frame.colourHeight));
    put(out, 20, frame.maxDepth);
    put(out, 24, frame.depthRate);
    put(out, 28, frame.colourRate);
    put(out, 32, static_cast<std::uint32_t>(depthBytes));
    put(out, 36, static_cast<std::uint32_t>(colourBytes));
    put(out, 40, frame.takenMicros);
}

}  // namespace FrameMessage
