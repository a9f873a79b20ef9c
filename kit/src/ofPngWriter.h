#pragma once
#include <string>
#include "ofPrivate.h"

namespace ofkit OF_KIT_PRIVATE {

// Writes 8-bit RGBA pixels as a PNG file; bottomUp for rows as GL reads them. The
// window's snapshot, in the kit's other library, calls it: visible where the kit is built
// as shared libraries, though no header outside the kit declares it.
__attribute__((visibility("default"))) bool ofWritePng(const std::string& path, const unsigned char* rgba, int width, int height, bool bottomUp);
// Any PNG colour type and bit depth libpng takes, rows top-down, `rowBytes` apart. With
// 16-bit samples, `pixels` holds them in the machine's byte order.
bool ofWritePng(const std::string& path, const void* pixels, int width, int height, int colourType, int bitDepth,
                std::size_t rowBytes, bool bottomUp);
// The same into `out` (rows top-down), for sending rather than saving.
bool ofEncodePng(std::string& out, const void* pixels, int width, int height, int colourType, int bitDepth,
                 std::size_t rowBytes);

}  // namespace ofkit
