#pragma once
// Whether a JPEG frame is whole in its structure: a damaged frame handed to libjpeg
// through OpenNI's codec makes it read past the end of the frame (a segment length that
// points beyond it, a marker made by a flipped bit inside the compressed data that sends
// the marker reader searching). A frame passes only when every byte libjpeg's marker
// reader will look at lies inside it: SOI; marker segments whose lengths stay inside the
// frame; one baseline or progressive frame header of the expected size; a scan whose
// compressed data holds no marker but restarts; and EOI as its last two bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace JpegStructure {

// Empty when sound; otherwise what is wrong. `width` and `height` are what the stream
// declares (0: not known, not checked).
std::string problem(const unsigned char* data, std::size_t size, std::uint32_t width, std::uint32_t height);

}  // namespace JpegStructure

}  // namespace depthview
