#include "ofImage.h"

#include "ofPngWriter.h"

#include <png.h>

bool ofSaveImage(const ofPixels_<unsigned char>& pixels, const std::string& path) {
    int colourType;
    switch (pixels.getNumChannels()) {
        case 1: colourType = PNG_COLOR_TYPE_GRAY; break;
        case 3: colourType = PNG_COLOR_TYPE_RGB; break;
        case 4: colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
        default: return false;
    }
    if (!pixels.isAllocated()) return false;
    return ofWritePng(path, pixels.getPixels(), pixels.getWidth(), pixels.getHeight(), colourType, 8,
                      static_cast<std::size_t>(pixels.getWidth()) * pixels.getNumChannels(), false);
}

bool ofSaveImage(const ofPixels_<unsigned short>& pixels, const std::string& path) {
    if (!pixels.isAllocated() || pixels.getNumChannels() != 1) return false;
    return ofWritePng(path, pixels.getPixels(), pixels.getWidth(), pixels.getHeight(), PNG_COLOR_TYPE_GRAY, 16,
                      static_cast<std::size_t>(pixels.getWidth()) * 2, false);
}

bool ofEncodePng(const ofPixels_<unsigned char>& pixels, std::string& png) {
    int colourType;
    switch (pixels.getNumChannels()) {
        case 1: colourType = PNG_COLOR_TYPE_GRAY; break;
        case 3: colourType = PNG_COLOR_TYPE_RGB; break;
        case 4: colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
        default: return false;
    }
    if (!pixels.isAllocated()) return false;
    return ofEncodePng(png, pixels.getPixels(), pixels.getWidth(), pixels.getHeight(), colourType, 8,
                       static_cast<std::size_t>(pixels.getWidth()) * pixels.getNumChannels());
}

bool ofEncodePng(const ofPixels_<unsigned short>& pixels, std::string& png) {
    if (!pixels.isAllocated() || pixels.getNumChannels() != 1) return false;
    return ofEncodePng(png, pixels.getPixels(), pixels.getWidth(), pixels.getHeight(), PNG_COLOR_TYPE_GRAY, 16,
                       static_cast<std::size_t>(pixels.getWidth()) * 2);
}
