/*
 * Holds an image in one vector with its width, height and channel count, for whichever element
 * type the template is given. The allocate overloads lead to one that sets shape and storage
 * together, and setFromPixels goes through it before copying. Pointers from getPixels last only
 * until a call that changes the size or clears the buffer.
 */
#pragma once
// Pixel buffers: row-major, no gap between rows, `channels` elements a pixel.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

enum ofImageType {
    OF_IMAGE_GRAYSCALE = 0,
    OF_IMAGE_COLOR = 1,
    OF_IMAGE_COLOR_ALPHA = 2,
    OF_IMAGE_UNDEFINED = 3
};

enum ofPixelFormat {
    OF_PIXELS_MONO = 0,
    OF_PIXELS_RGB = 1,
    OF_PIXELS_RGBA = 2
};

int ofChannelsFromImageType(ofImageType type);
int ofChannelsFromPixelFormat(ofPixelFormat format);

template <typename PixelType>
class ofPixels_ {
public:
    void allocate(int w, int h, int channelCount) {
        if (w < 0 || h < 0 || channelCount <= 0) {
            clear();
            return;
        }
        // The same shape returns early with the old contents in place, so a reused buffer is not
        // zeroed.
        if (w == width && h == height && channelCount == channels) return;
        width = w;
        height = h;
        channels = channelCount;
        // The cast comes first so the product is computed in size_t, not int: 640 x 480 x 3 gives
        // 921600 elements.
        data.resize(static_cast<std::size_t>(w) * h * channelCount);
    }
    void allocate(int w, int h, ofImageType type) { allocate(w, h, ofChannelsFromImageType(type)); }
    void allocate(int w, int h, ofPixelFormat format) { allocate(w, h, ofChannelsFromPixelFormat(format)); }

    // Re-sizes only when the size differs, then copies w * h * channels elements.
    void setFromPixels(const PixelType* source, int w, int h, int channelCount) {
        allocate(w, h, channelCount);
        // A null source leaves the buffer sized but uncopied; otherwise it must hold at least
        // size() elements and not overlap data.
        if (source != nullptr && !data.empty()) std::memcpy(data.data(), source, data.size() * sizeof(PixelType));
    }
    void setFromPixels(const PixelType* source, int w, int h, ofImageType type) {
        setFromPixels(source, w, h, ofChannelsFromImageType(type));
    }

    void set(PixelType value) { std::fill(data.begin(), data.end(), value); }
    void clear() {
        data.clear();
        data.shrink_to_fit();
        width = height = channels = 0;
    }

    // Null when there are no elements, as after allocate(0, 480, 3), which still reports height
    // 480.
    PixelType* getPixels() { return data.empty() ? nullptr : data.data(); }
    const PixelType* getPixels() const { return data.empty() ? nullptr : data.data(); }
    PixelType& operator[](std::size_t i) { return data[i]; }
    const PixelType& operator[](std::size_t i) const { return data[i]; }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getNumChannels() const { return channels; }
    std::size_t size() const { return data.size(); }
    bool isAllocated() const { return !data.empty(); }

private:
    std::vector<PixelType> data;
    int width = 0;
    int height = 0;
    int channels = 0;
};

using ofPixels = ofPixels_<unsigned char>;
using ofShortPixels = ofPixels_<unsigned short>;
