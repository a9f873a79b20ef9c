// The capture's buffers, sized by the nodes before the capture thread starts: each
// stream's full frame size (a size no sensor sends drops the stream), and the double
// buffers allocated at it, cleared to "no frame yet".
#include "SensorCapture.h"

#include "core/CaptureParts.h"
#include "core/FrameSizeLimit.h"
#include "conversion/RgbToRgba.h"

#include <ofLog.h>

using namespace depthview;

void SensorCapture::allocateDepthBuffers() {
    ofLogVerbose("OF") << "allocateDepthBuffers" << usingDepth;
    if (!usingDepth) return;
    maxDepth = depthGenerator.IsValid() ? static_cast<float>(depthGenerator.GetDeviceMaxDepth()) : 0.0f;
    converters->depthToGrey.setMaxDepth(maxDepth);
    for (auto& buffer : depthPixels) {
        buffer.allocate(width, height, OF_IMAGE_COLOR_ALPHA);
        buffer.set(0);  // transparent black until a frame arrives
    }
    currentDepthPixels = &depthPixels[0];
    backDepthPixels = &depthPixels[1];
}

void SensorCapture::allocateDepthRawBuffers() {
    ofLogVerbose(logName) << "allocateDepthRawBuffers " << usingRawDepth;
    if (!usingRawDepth) return;
    for (auto& buffer : depthRawPixels) {
        buffer.allocate(width, height, OF_PIXELS_MONO);
        buffer.set(0);  // no reading until a frame arrives
    }
    currentDepthRawPixels = &depthRawPixels[0];
    backDepthRawPixels = &depthRawPixels[1];
}

void SensorCapture::allocateRGBBuffers() {
    ofLogVerbose(logName) << "allocateRGBBuffers" << usingImage;
    if (!usingImage) return;
    for (auto& buffer : rgbPixels) {
        buffer.allocate(rgbWidth, rgbHeight, OF_IMAGE_COLOR);
        buffer.set(0);  // black until a frame arrives
    }
    currentRGBPixels = &rgbPixels[0];
    backRGBPixels = &rgbPixels[1];
    if (!useTexture) return;
    for (auto& buffer : handOff->rgbaPixels) {
        buffer.allocate(rgbWidth, rgbHeight, OF_IMAGE_COLOR_ALPHA);
        RgbToRgba::expand(rgbPixels[0].getPixels(), buffer.getPixels(), rgbPixels[0].size() / 3);  // opaque black
    }
    handOff->currentRGBAPixels = &handOff->rgbaPixels[0];
    handOff->backRGBAPixels = &handOff->rgbaPixels[1];
}

const ofPixels_<unsigned char>* SensorCapture::frontRGBAPixels() const { return handOff->currentRGBAPixels; }

namespace {

// The frame's full size, or false (with one error line) when it cannot be a real one.
bool acceptedSize(const xn::MapMetaData& map, const char* stream, int& w, int& h) {
    const XnUInt32 fullX = map.FullXRes() != 0 ? map.FullXRes() : map.XRes();
    const XnUInt32 fullY = map.FullYRes() != 0 ? map.FullYRes() : map.YRes();
    if (fullX < 1 || fullY < 1 || fullX > kLargestFrameSide || fullY > kLargestFrameSide) {
        ofLogError(SensorCapture::logName) << "the " << stream << " map reports " << fullX << " x " << fullY
                                           << " pixels, not a size a sensor sends (1 to " << kLargestFrameSide
                                           << " a side); the " << stream << " stream is not used";
        return false;
    }
    w = static_cast<int>(fullX);
    h = static_cast<int>(fullY);
    return true;
}

}  // namespace

// Reads the size of each stream's full frame from its node.
void SensorCapture::readFrameSizes() {
    // Without a node there is no metadata to read (reading it crashes): the
    // constructor's size stays. A cropped map reports the crop as its resolution and
    // the frame it is cut from as its full resolution. A stream whose size cannot be
    // real is dropped before anything is allocated for it.
    if (depthGenerator.IsValid()) {
        depthGenerator.GetMetaData(depthMetaData);
        if (!acceptedSize(depthMetaData, "depth", width, height)) usingDepth = usingRawDepth = false;
    }
    if (imageGenerator.IsValid()) {
        imageGenerator.GetMetaData(imageMetaData);
        if (!acceptedSize(imageMetaData, "colour", rgbWidth, rgbHeight)) usingImage = false;
    }
    // OpenNI reports a field of view for depth only; the colour camera shares it.
    XnFieldOfView view{0, 0};
    if (depthGenerator.IsValid() && depthGenerator.GetFieldOfView(view) == XN_STATUS_OK) {
        depthIntrinsics = CameraIntrinsics::fromFieldOfView(width, height, view.fHFOV, view.fVFOV);
        colourIntrinsics = CameraIntrinsics::fromFieldOfView(rgbWidth, rgbHeight, view.fHFOV, view.fVFOV);
    }
}

