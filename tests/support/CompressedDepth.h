#pragma once
// compressedDepth payloads read back as image_transport's plugin reads them, and the
// frame a depth image of the frame-numbered recording holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CompressedDepth {

// The 16-bit greyscale PNG after the transport's 12-byte header, as samples; empty when
// it is not one.
std::vector<std::uint16_t> decode(const std::uint8_t* payload, std::size_t size);

// The RVL stream after the header, the columns and the rows, decoded as Wilson's paper
// describes it (written here, apart from the encoder); empty when it is cut short, its
// runs overrun the image, or words are left over.
std::vector<std::uint16_t> decodeRvl(const std::uint8_t* payload, std::size_t size);

// By the message's format: "... compressedDepth rvl" or a PNG.
std::vector<std::uint16_t> decode(const std::string& format, const std::uint8_t* payload, std::size_t size);

// The frame number (from 1) a 320 x 240 depth image of Fixtures::writeFrameNumberedRecording
// holds, or -1 when its samples are not exactly one frame's.
int frameNumber(const std::vector<std::uint16_t>& depth);

}  // namespace CompressedDepth
