/*
 * Owns one GL texture and draws the part of it that holds the image. allocate() rounds the storage
 * up to powers of two, loadData() uploads pixels from the storage's origin and records their size,
 * and draw() picks texture coordinates that cover just that part. allocate() has to succeed before
 * loadData(), and a textureId of 0 marks the texture as unallocated.
 */
#include "ofTexture.h"

#include "ofAppRunner.h"
#include "ofGLRenderer.h"
#include "ofLog.h"

#include <GLES2/gl2.h>

using namespace ofkit;

namespace {

int nextPowerOfTwo(int value) {
    // 5 gives 8, 8 stays 8, and anything below 2 gives 1.
    int result = 1;
    while (result < value) result <<= 1;
    return result;
}

int channelsOf(int glFormat) {
    switch (glFormat) {
        case GL_RGBA: return 4;
        case GL_RGB: return 3;
        case GL_LUMINANCE: return 1;
        default: return 0;
    }
}

int glFormatFor(int channels) {
    switch (channels) {
        case 4: return GL_RGBA;
        case 3: return GL_RGB;
        case 1: return GL_LUMINANCE;
        default: return 0;
    }
}

bool haveContext() { return ofIsGLContextCurrent(); }

}  // namespace

ofTexture::~ofTexture() { clear(); }

void ofTexture::clear() {
    // GL can be called only with a context current; without one the id is merely forgotten.
    if (textureId != 0 && haveContext()) glDeleteTextures(1, &textureId);
    textureId = 0;
    width = height = storageWidth = storageHeight = internalFormat = 0;
}

void ofTexture::allocate(int w, int h, int glInternalFormat) {
    if (!haveContext()) {
        ofLogError("ofTexture") << "allocate(): no GL context on this thread; the texture stays unallocated";
        return;
    }
    // Both checks come before clear(), so a refused call leaves an earlier texture as it was.
    if (w <= 0 || h <= 0 || channelsOf(glInternalFormat) == 0) {
        ofLogError("ofTexture") << "allocate(): cannot allocate " << w << " x " << h << " in format "
                                << glInternalFormat << "; the texture stays unallocated";
        return;
    }
    clear();
    width = w;
    height = h;
    // OpenGL ES 1.x wants sides that are powers of two: 640 x 480 gets 1024 x 512.
    storageWidth = nextPowerOfTwo(w);
    storageHeight = nextPowerOfTwo(h);
    internalFormat = glInternalFormat;

    glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    // There are no mipmaps, and the default minifying filter needs them: the texture would count
    // as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, glInternalFormat, storageWidth, storageHeight, 0, glInternalFormat,
                 GL_UNSIGNED_BYTE, nullptr);
}

void ofTexture::loadData(const ofPixels_<unsigned char>& pixels) {
    if (textureId == 0) {
        ofLogError("ofTexture") << "loadData(): texture not allocated; nothing uploaded";
        return;
    }
    const int w = pixels.getWidth();
    const int h = pixels.getHeight();
    // Compared with the storage, not the size last shown: a texture allocated as 640 x 480 also
    // takes 1000 x 500.
    if (w > storageWidth || h > storageHeight) {
        ofLogError("ofTexture") << "loadData(): " << w << " x " << h << " pixels are larger than the texture's "
                                << storageWidth << " x " << storageHeight << " storage; not uploaded";
        return;
    }
    const int format = glFormatFor(pixels.getNumChannels());
    // An unsupported channel count gives format 0, which no allocated texture has, so it is
    // refused here as well.
    if (format != internalFormat) {
        ofLogError("ofTexture") << "loadData(): " << pixels.getNumChannels()
                                << "-channel pixels do not match the texture's format; not uploaded";
        return;
    }
    if (pixels.getPixels() == nullptr) return;
    glBindTexture(GL_TEXTURE_2D, textureId);
    // Rows are packed without padding. A row of 5 RGB pixels is 15 bytes, but GL's default
    // alignment of 4 would step 16 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels.getPixels());
    // From here draw() shows only the new image; storage outside it keeps what it held.
    width = w;
    height = h;
}

void ofTexture::draw(float x, float y) const {
    if (textureId == 0) return;
    const float right = x + width;
    const float bottom = y + height;
    // The share of the storage in use: 640 of 1024 gives s = 0.625, and 480 of 512 gives t =
    // 0.9375. The cast avoids integer division, which would give 0.
    const float s = static_cast<float>(width) / storageWidth;
    const float t = static_cast<float>(height) / storageHeight;
    const GLfloat corners[] = {x, y, right, y, x, bottom, right, bottom};
    // In the same order as corners, with the first uploaded row, t = 0, at y.
    const GLfloat texCoords[] = {0, 0, s, 0, 0, t, s, t};
    ofVertexArrays quad;
    quad.primitive = GL_TRIANGLE_STRIP;
    quad.count = 4;
    quad.positions = corners;
    quad.texCoords = texCoords;
    quad.texture = textureId;
    ofCurrentRenderer().draw(quad);
}
