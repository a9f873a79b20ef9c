#pragma once
#include "ofPixels.h"

// A 2D texture of one byte a channel. Storage is rounded up to powers of two, as older
// GLES 1.x hardware needs; uploads land in its top-left corner.
class ofTexture {
public:
    ofTexture() = default;
    ~ofTexture();
    ofTexture(const ofTexture&) = delete;
    ofTexture& operator=(const ofTexture&) = delete;

    // glInternalFormat: GL_RGBA, GL_RGB or GL_LUMINANCE. Needs a current GL context.
    void allocate(int w, int h, int glInternalFormat);
    // Refused, with an error line, when the buffer is larger than the storage or its
    // channel count does not match the format. Afterwards the texture draws at the
    // buffer's size.
    void loadData(const ofPixels_<unsigned char>& pixels);
    // Top-left corner at (x, y), at the texture's own size; nothing when unallocated.
    void draw(float x, float y) const;
    void clear();

    bool isAllocated() const { return textureId != 0; }
    float getWidth() const { return static_cast<float>(width); }
    float getHeight() const { return static_cast<float>(height); }
    int getStorageWidth() const { return storageWidth; }
    int getStorageHeight() const { return storageHeight; }
    int getInternalFormat() const { return internalFormat; }

private:
    unsigned int textureId = 0;
    int internalFormat = 0;
    int width = 0;
    int height = 0;
    int storageWidth = 0;
    int storageHeight = 0;
};
