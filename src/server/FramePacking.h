#pragma once
// A frame as the page's compact stream carries it, a fraction of the raw bytes so a Pi's
// Wi-Fi carries it to several browsers: depth deflated (zlib, level 1: a browser inflates
// it with its own DecompressionStream, and the samples arrive exact), colour as JPEG where
// the program gave an encoder (else raw RGB). Made once a frame, by the first stream
// client that asks, for all of them.
#include <FrameSet.h>

#include <cstdint>
#include <functional>
#include <vector>

using ColourEncoder = std::function<std::vector<std::uint8_t>(const ColourFrame&)>;

struct PackedFrame {
    enum Codec : std::uint8_t { kRaw = 0, kDeflate = 1, kJpeg = 2 };
    std::vector<std::uint8_t> depth, colour;
    Codec depthCodec = kRaw, colourCodec = kRaw;
};

namespace FramePacking {

// Raw where an encoder fails, so the page always gets the frame.
PackedFrame pack(const DepthFrame* depth, const ColourFrame* colour, const ColourEncoder& encodeColour);

}  // namespace FramePacking
