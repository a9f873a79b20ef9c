#pragma once
// compressedDepth payloads read back as image_transport's plugin reads them, and the
// frame a depth image of the frame-numbered recording holds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace CompressedDepth {

// The 16-bit greyscale PNG after the transport's 12-byte header, as samples; empty when
// it is not one.
std::vector<std::uint16_t> decode(const std::uint8_t* payload, std::size_t size);

// The frame number (from 1) a 320 x 240 depth image of Fixtures::writeFrameNumberedRecording
// holds, or -1 when its samples are not exactly one frame's.
int frameNumber(const std::vector<std::uint16_t>& depth);

}  // namespace CompressedDepth
