// What the grabber adds to the capture, on the main thread with its GL context: the two
// textures, drawing them, and the point cloud mesh.
#include "OpenNIGrabber.h"

#include <ofAppRunner.h>
#include <ofGraphics.h>
#include <ofLog.h>

#include <GLES/gl.h>
#include <Poco/ScopedLock.h>

#include <algorithm>

OpenNIGrabber::OpenNIGrabber() : pointCloudReady(false), colorPointCloud(false) {}

// Capture stops before the textures and the mesh go.
OpenNIGrabber::~OpenNIGrabber() { shutDown(); }

bool OpenNIGrabber::draws() const { return true; }

bool OpenNIGrabber::texturesAvailable() const { return ofIsGLContextCurrent(); }

void OpenNIGrabber::prepareForDrawing() {
    if (useTexture && usingDepth) depthTexture.allocate(width, height, GL_RGBA);
    if (useTexture && usingImage && frontRGBAPixels() != nullptr) {
        rgbTexture.allocate(rgbWidth, rgbHeight, GL_RGBA);
        rgbTexture.loadData(*frontRGBAPixels());  // black until a frame arrives
    }
    pointCloud.setMode(OF_PRIMITIVE_POINTS);
    pointCloud.getVertices().assign(static_cast<std::size_t>(width) * height, ofVec3f());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ofVec3f& vertex = pointCloud.getVertices()[static_cast<std::size_t>(y) * width + x];
            vertex.x = static_cast<float>(x);
            vertex.y = static_cast<float>(y);
        }
    }
}

void OpenNIGrabber::takeForDrawing(bool depthChanged, bool colourChanged) {
    // Each texture is uploaded only when its stream brought a new frame.
    if (depthChanged && usingDepth && useTexture && currentDepthPixels != nullptr) {
        depthTexture.loadData(*currentDepthPixels);
    }
    if (colourChanged && usingImage && useTexture && frontRGBAPixels() != nullptr) {
        rgbTexture.loadData(*frontRGBAPixels());
    }
    pointCloudReady = false;
}

void OpenNIGrabber::draw() { drawDepth(); }

void OpenNIGrabber::drawDepth() { depthTexture.draw(0, 0); }

void OpenNIGrabber::drawRGB() { rgbTexture.draw(0, 0); }

void OpenNIGrabber::drawAllScreens() {
    drawRGB();
    ofPushMatrix();
    // Depth goes right of the colour image, whatever the two sizes.
    ofTranslate(static_cast<float>(usingImage ? rgbWidth : width), 0, 0);
    drawDepth();
    ofPopMatrix();
}

// ---------------------------------------------------------------------------------------
// Point cloud

void OpenNIGrabber::setColorPointCloud(bool enabled) {
    colorPointCloud = enabled;
    pointCloudReady = false;
}

bool OpenNIGrabber::getColorPointCloud() const { return colorPointCloud; }

ofMesh& OpenNIGrabber::getPointCloud() {
    if (pointCloudReady) return pointCloud;
    fillPointCloud();
    pointCloudReady = true;
    return pointCloud;
}

void OpenNIGrabber::fillPointCloud() {
    // The frame the last update() took: its buffers are never written again. Before the
    // first, a copy of the front buffers, taken under the lock.
    const std::shared_ptr<const FrameSet> shown = shownFrames();
    ofPixels_<unsigned short> frontRaw;
    ofPixels_<unsigned char> frontRGB;
    if (!shown) {
        ScopedLockUnlessHeld guard(*this);  // callable under lock()
        if (currentDepthRawPixels != nullptr) frontRaw = *currentDepthRawPixels;
        if (usingImage && currentRGBPixels != nullptr) frontRGB = *currentRGBPixels;
    }
    const ofPixels_<unsigned short>* raw = shown ? (shown->depth ? &shown->depth->millimetres : nullptr) : &frontRaw;
    const ofPixels_<unsigned char>* rgb = shown ? (shown->colour ? &shown->colour->rgb : nullptr) : &frontRGB;
    std::vector<ofVec3f>& vertices = pointCloud.getVertices();
    if (raw == nullptr || !raw->isAllocated()) {
        ofLogVerbose(logName) << "DEPTH IS NULL" << std::endl;
    } else {
        const std::size_t count = std::min(vertices.size(), raw->size());
        for (std::size_t i = 0; i < count; ++i) {
            const float depth = static_cast<float>((*raw)[i]);
            vertices[i].z = maxDepth > 0.0f ? depth / maxDepth : (depth > 0.0f ? 1.0f : 0.0f);
        }
    }
    std::vector<ofFloatColor>& colors = pointCloud.getColors();
    if (colorPointCloud && usingImage && rgb != nullptr && rgb->isAllocated()) {
        colors.resize(vertices.size());
        const bool sameSize = rgb->getWidth() == width && rgb->getHeight() == height && rgb->size() >= colors.size() * 3;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (sameSize) {
                colors[i] = ofFloatColor((*rgb)[3 * i] / 255.0f, (*rgb)[3 * i + 1] / 255.0f, (*rgb)[3 * i + 2] / 255.0f, 1.0f);
            } else {
                colors[i] = ofFloatColor(1.0f, 1.0f, 1.0f, 1.0f);
            }
        }
    } else {
        colors.clear();
    }
}
