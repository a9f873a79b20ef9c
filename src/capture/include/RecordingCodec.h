#pragma once

namespace depthview {

// How a recording stores its streams. Compressed is what OpenNI's own recorder uses by
// default: depth in OpenNI's 16zT codec (exact below the device's maximum depth; a sample
// at or above it comes back as 1) and colour as JPEG (lossy). Lossless stores both
// uncompressed: every sample exact, about 30 times the size.
enum class RecordingCodec { Compressed, Lossless };

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::RecordingCodec;
#endif
