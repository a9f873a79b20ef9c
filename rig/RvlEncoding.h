#pragma once
// RVL, the lossless depth coding of Wilson, "Fast lossless depth image compression"
// (2017), as compressed_depth_image_transport reads it after its header: runs of zero
// and of non-zero samples, each run's length and each non-zero sample's zig-zagged
// difference from the previous non-zero one as base-8 variable-length codes (three bits
// and a continuation bit a nibble, lowest bits first), eight nibbles to a 32-bit word
// filled from its top, words little-endian. Several times faster than PNG at level 1 for
// a similar size on a sensor's depth.
#include <cstdint>
#include <vector>

namespace RvlEncoding {

// Appends the RVL stream of `count` samples to `out`.
void append(const std::uint16_t* samples, std::size_t count, std::vector<std::uint8_t>& out);

}  // namespace RvlEncoding
