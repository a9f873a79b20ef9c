#pragma once
// Whether a frame's payload decodes to exactly the frame it should be, in the codecs
// OpenNI 1.5 plays without libjpeg: uncompressed, 16zP and 16zT (16-bit depth or IR) and
// Im8z (8-bit bytes of an image). OpenNI's decoders trust the payload: Im8z writes as
// many samples as the bytes say into a buffer of the frame's size (a crafted frame writes
// past it), every codec reads the byte after an escape even at the payload's end, and
// 16zT looks values up in the frame's own table by whatever index the bytes give. This
// walks the payload as those decoders do, writing nothing, and accepts it only when
// every byte read lies inside it, every 16zT index inside its table, and the samples it
// makes are exactly the frame's; an uncompressed frame when it is no larger than the frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace FramePayload {

// Empty when sound; otherwise what is wrong. `codec` is OpenNI's (XnCodecIDs.h);
// `frameBytes` the size of the decoded frame. Codecs it does not know pass.
std::string problem(std::uint32_t codec, const unsigned char* data, std::size_t size, std::size_t frameBytes);

}  // namespace FramePayload

}  // namespace depthview
