/*
 * Gives the number of channels for an image type or a pixel format, and 0 for a value not listed.
 */
#include "ofPixels.h"

int ofChannelsFromImageType(ofImageType type) {
    switch (type) {
        case OF_IMAGE_GRAYSCALE: return 1;
        case OF_IMAGE_COLOR: return 3;
        case OF_IMAGE_COLOR_ALPHA: return 4;
        default: return 0;
    }
}

int ofChannelsFromPixelFormat(ofPixelFormat format) {
    switch (format) {
        case OF_PIXELS_MONO: return 1;
        case OF_PIXELS_RGB: return 3;
        case OF_PIXELS_RGBA: return 4;
    }
    return 0;
}
