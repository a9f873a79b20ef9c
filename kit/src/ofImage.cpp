/*
 * Saves pixels as PNG files or encodes them into a string, with 8 or 16 bits a sample. Each
 * function checks the pixels, chooses the PNG colour type and passes the rows, top-down and
 * without gaps, to the PNG writer, whose result it returns.
 */
#include "ofImage.h"

#include "ofPngWriter.h"

#include <png.h>

using namespace ofkit;

namespace {

// PNG's colour type for 1, 3 or 4 channels; -1 for any other count.
int colourTypeFor(int channels) {
    switch (channels) {
        case 1: return PNG_COLOR_TYPE_GRAY;
        case 3: return PNG_COLOR_TYPE_RGB;
        case 4: return PNG_COLOR_TYPE_RGB_ALPHA;
        default: return -1;
    }
}

}  // namespace

bool ofSaveImage(const ofPixels_<unsigned char>& pixels, const std::string& path) {
    const int colourType = colourTypeFor(pixels.getNumChannels());
    // Refused before the writer opens the path, so an existing file there is not truncated for
    // pixels that cannot be saved.
    if (colourType < 0 || !pixels.isAllocated()) return false;
    return ofWritePng(path, pixels.getPixels(), pixels.getWidth(), pixels.getHeight(), colourType, 8,
                      static_cast<std::size_t>(pixels.getWidth()) * pixels.getNumChannels(), false);
}

bool ofSaveImage(const ofPixels_<unsigned short>& pixels, const std::string& path) {
    if (!pixels.isAllocated() || pixels.getNumChannels() != 1) return false;
    // Row length in bytes, two for each sample: 640 pixels take 1280.
    return ofWritePng(path, pixels.getPixels(), pixels.getWidth(), pixels.getHeight(), PNG_COLOR_TYPE_GRAY, 16,
                      static_cast<std::size_t>(pixels.getWidth()) * 2, false);
}

bool ofEncodePng(const ofPixels_<unsigned char>& pixels, std::string& png) {
    const int colourType = colourTypeFor(pixels.getNumChannels());
    // On this return png keeps its earlier contents; the writer clears it once called.
    if (colourType < 0 || !pixels.isAllocated()) return false;
    return ofEncodePng(png, pixels.getPixels(), pixels.getWidth(), pixels.getHeight(), colourType, 8,
                       static_cast<std::size_t>(pixels.getWidth()) * pixels.getNumChannels());
}

bool ofEncodePng(const ofPixels_<unsigned short>& pixels, std::string& png) {
    if (!pixels.isAllocated() || pixels.getNumChannels() != 1) return false;
    return ofEncodePng(png, pixels.getPixels(), pixels.getWidth(), pixels.getHeight(), PNG_COLOR_TYPE_GRAY, 16,
                       static_cast<std::size_t>(pixels.getWidth()) * 2);
}
