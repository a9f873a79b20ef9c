#pragma once
// The WebSocket message of one frame: a 48-byte header, then the raw depth (16-bit
// little-endian millimetres, row by row) and the colour (RGB bytes). All numbers little-endian.
//
//   0  "DVF1"                 4  depth frame ID (u32)    8  colour frame ID (u32)
//   12 depth width (u16)      14 depth height (u16)      16 colour width (u16)  18 colour height (u16)
//   20 maximum depth, mm (f32) 24 depth fps (f32)        28 colour fps (f32)
//   32 depth bytes (u32)      36 colour bytes (u32)
//   40 when the frame was taken, microseconds of the monotonic clock (u64)
//
// The compact stream's message ("/stream?compact=1") has the same 48 bytes with "DVF2" and
// the packed sizes at 32 and 36, then the depth codec (u8: 0 raw, 1 deflate, a zlib
// stream of the raw samples) at 48 and the colour codec (u8: 0 raw RGB, 2 a JPEG file) at
// 49, zero to 56, where the packed depth and colour follow.
#include "ServedFrame.h"

#include <cstddef>

namespace FrameMessage {
constexpr std::size_t kHeaderBytes = 48;
constexpr std::size_t kPackedHeaderBytes = 56;
// The compact message's header, into `out` (kPackedHeaderBytes).
void encodePackedHeader(const ServedFrame& frame, const PackedFrame& packed, unsigned char* out);
// The header, into `out` (kHeaderBytes): the depth and colour follow it as they are in
// the frame, written straight from it (StreamWriter).
void encodeHeader(const ServedFrame& frame, unsigned char* out);
// The bytes of the samples that follow the header.
std::size_t depthBytes(const ServedFrame& frame);
std::size_t colourBytes(const ServedFrame& frame);
}
