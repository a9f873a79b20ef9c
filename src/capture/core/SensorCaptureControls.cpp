// The controls the application's thread turns: registration, mirror and the depth
// colouring, and the streams' rates. OpenNI's capabilities are asked each time, so what
// they answer is what the sensor does now.
#include "SensorCapture.h"

#include <ofLog.h>

#include <algorithm>

// ---------------------------------------------------------------------------------------
// Registration

bool SensorCapture::canRegister() { return depthGenerator.IsValid() && imageGenerator.IsValid(); }

// Flips what the sensor reports now rather than a remembered flag, so a change made elsewhere is
// respected. Does nothing when the depth node lacks the viewpoint capability.
void SensorCapture::toggleRegistration() {
    if (!supportsRegistration()) return;
    bool registered = depthGenerator.GetAlternativeViewPointCap().IsViewPointAs(imageGenerator);
    if (registered) {
        unregisterDepthToImage();
    } else {
        registerDepthToImage();
    }
}

// Takes effect in the node itself. makeFrameSet() asks isRegistered() for each new depth frame, so
// frame sets pick up the change without being told here.
void SensorCapture::registerDepthToImage() {
    if (!canRegister()) return;
    depthGenerator.GetAlternativeViewPointCap().SetViewPoint(imageGenerator);
}

void SensorCapture::unregisterDepthToImage() {
    if (!canRegister()) return;
    depthGenerator.GetAlternativeViewPointCap().ResetViewPoint();
}

// The order matters: canRegister() first makes sure both nodes exist, and only then is the depth
// node asked about the capability.
bool SensorCapture::supportsRegistration() {
    return canRegister() && depthGenerator.IsCapabilitySupported(XN_CAPABILITY_ALTERNATIVE_VIEW_POINT);
}

bool SensorCapture::isRegistered() {
    return supportsRegistration() && depthGenerator.GetAlternativeViewPointCap().IsViewPointAs(imageGenerator);
}

// ---------------------------------------------------------------------------------------
// Mirror

bool SensorCapture::supportsMirror() {
    return (depthGenerator.IsValid() && depthGenerator.IsCapabilitySupported(XN_CAPABILITY_MIRROR)) ||
           (imageGenerator.IsValid() && imageGenerator.IsCapabilitySupported(XN_CAPABILITY_MIRROR));
}

// The depth node answers whenever it can mirror; the colour node is asked only otherwise. If the
// two differ, the result is the depth node's state.
bool SensorCapture::isMirrored() {
    if (depthGenerator.IsValid() && depthGenerator.IsCapabilitySupported(XN_CAPABILITY_MIRROR)) {
        return depthGenerator.GetMirrorCap().IsMirrored() != FALSE;
    }
    if (imageGenerator.IsValid() && imageGenerator.IsCapabilitySupported(XN_CAPABILITY_MIRROR)) {
        return imageGenerator.GetMirrorCap().IsMirrored() != FALSE;
    }
    return false;
}

// True when at least one node took the setting, so one node may have refused, with a warning,
// while the other changed. False also when neither node can mirror.
bool SensorCapture::setMirror(bool mirrored) {
    bool done = false;
    for (xn::MapGenerator* node : {static_cast<xn::MapGenerator*>(&depthGenerator),
                                   static_cast<xn::MapGenerator*>(&imageGenerator)}) {
        if (!node->IsValid() || !node->IsCapabilitySupported(XN_CAPABILITY_MIRROR)) continue;
        const XnStatus status = node->GetMirrorCap().SetMirror(mirrored ? TRUE : FALSE);
        if (status == XN_STATUS_OK) {
            done = true;
        } else {
            ofLogWarning(logName) << "cannot turn mirror " << (mirrored ? "on" : "off") << " for the "
                                  << node->GetName() << " node: " << xnGetStatusString(status) << "; it stays as it was";
        }
    }
    return done;
}

// ---------------------------------------------------------------------------------------
// Depth colouring and stream facts

void SensorCapture::setDepthColouring(DepthColouring colouring) { depthColouring = static_cast<int>(colouring); }

DepthColouring SensorCapture::getDepthColouring() const { return static_cast<DepthColouring>(depthColouring.load()); }

// Matters only while raw depth is in use: without it generateDepthPixels() makes the image
// whatever is set here.
void SensorCapture::setDepthImages(bool made) { depthImagesMade = made; }

bool SensorCapture::makesDepthImages() const { return depthImagesMade; }

// Picked up by takeFrames() only when no converted stream is waiting to be published, so a frame
// already begun finishes the way it started.
void SensorCapture::setFrameSetsOnly(bool only) { frameSetsOnly = only; }

bool SensorCapture::fillsFrameSetsOnly() const { return frameSetsOnly; }

void SensorCapture::setRainbowRange(int nearDepth, int farDepth) {
    // Near stops at 65534 to leave room for a far at least one above it: (5000, 3000) becomes 5000
    // to 5001, and (70000, 70000) becomes 65534 to 65535.
    nearDepth = std::max(0, std::min(nearDepth, 65534));
    farDepth = std::max(nearDepth + 1, std::min(farDepth, 65535));
    rainbowNear = nearDepth;
    rainbowFar = farDepth;
}

int SensorCapture::getRainbowNear() const { return rainbowNear; }
int SensorCapture::getRainbowFar() const { return rainbowFar; }
// Refreshed by the capture thread only when a new depth frame arrives.
float SensorCapture::getDepthFrameRate() const { return depthFrameRate; }
float SensorCapture::getRGBFrameRate() const { return rgbFrameRate; }

