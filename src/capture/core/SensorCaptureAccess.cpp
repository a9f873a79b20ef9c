// The main thread's side of the hand-off: update() takes the newest published frame, and
// the accessors answer from the frame it took, so the pixels, frame IDs and distances
// read between two update() calls all belong to one frame.
#include "SensorCapture.h"

#include "core/CaptureParts.h"

#include <ofLog.h>

#include <Poco/ScopedLock.h>

#include <cstring>

using namespace depthview;

bool SensorCapture::hasLiveStream() const { return usingDepth || usingImage; }

bool SensorCapture::isReady() const {
    const bool depthQuiet = !usingDepth || watches->depth.isStalled();
    const bool colourQuiet = !usingImage || watches->colour.isStalled();
    return hasLiveStream() && isThreadRunning() && !(depthQuiet && colourQuiet);
}

void SensorCapture::checkStreamsDeliver() {
    const std::pair<StreamWatch*, const char*> streams[] = {{&watches->depth, "depth"}, {&watches->colour, "colour"}};
    const bool live[] = {usingDepth, usingImage};
    for (int i = 0; i < 2; ++i) {
        if (!live[i]) continue;
        switch (streams[i].first->check()) {
            case StreamWatch::Change::Stalled:
                ofLogWarning(logName) << "no new " << streams[i].second << " frame for "
                                      << StreamWatch::kQuietLimit.count() << " s; the picture stays as it was";
                break;
            case StreamWatch::Change::Resumed:
                ofLogNotice(logName) << streams[i].second << " frames come again";
                break;
            case StreamWatch::Change::None: break;
        }
    }
}

void SensorCapture::update() {
    checkStreamsDeliver();  // it logs, so not under the lock
    handOff->frameSetsWanted = true;
    std::shared_ptr<const FrameSet> leaving;  // let go outside the lock: it may go back to the pool
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        if (!hasNewPixels) {
            isFrameNew = false;
            isDepthFrameNew = false;
            isRGBFrameNew = false;
            return;
        }
        // The front buffers hold the frame the newest set describes: both changed in the
        // same exchange.
        takeForDrawing(handOff->hasNewDepth, handOff->hasNewRGB);
        // A frame published before frame sets were asked for has none: it is made here,
        // once, from the front buffers, so even the first frame taken is one frame.
        if (!handOff->latestFrameSet) handOff->latestFrameSet = frameSetOfFront();
        if (handOff->latestFrameSet) {
            leaving = std::atomic_exchange(&handOff->shownFrameSet, handOff->latestFrameSet);
        }
        isDepthFrameNew = handOff->hasNewDepth;
        isRGBFrameNew = handOff->hasNewRGB;
        handOff->hasNewDepth = false;
        handOff->hasNewRGB = false;
        hasNewPixels = false;
    }
    isFrameNew = true;
}

std::shared_ptr<const FrameSet> SensorCapture::shownFrames() const { return std::atomic_load(&handOff->shownFrameSet); }

XnUInt32 SensorCapture::getDepthFrameID() {
    const std::shared_ptr<const FrameSet> shown = shownFrames();
    if (!shown) return handOff->frontDepthFrame;
    return shown->depth ? shown->depth->frameId : 0;
}

XnUInt32 SensorCapture::getRGBFrameID() {
    const std::shared_ptr<const FrameSet> shown = shownFrames();
    if (!shown) return handOff->frontImageFrame;
    return shown->colour ? shown->colour->frameId : 0;
}

SensorCapture::CaptureCounts SensorCapture::getCaptureCounts() const {
    CaptureCounts counts;
    counts.depthConversions = depthConversions;
    counts.colourConversions = colourConversions;
    counts.framesPublished = framesPublished;
    return counts;
}

ofPixels_<unsigned char>& SensorCapture::frontOrEmpty(ofPixels_<unsigned char>* front) {
    return front != nullptr ? *front : emptyPixels;
}

// A shown frame is immutable; the accessors hand out its images as the mutable buffers
// they have always returned, which callers only read.
ofPixels_<unsigned char>& SensorCapture::getDepthPixels() {
    const std::shared_ptr<const FrameSet> shown = shownFrames();
    if (shown && shown->depth) return const_cast<ofPixels_<unsigned char>&>(shown->depth->image);
    return frontOrEmpty(currentDepthPixels);
}

ofPixels_<unsigned char>& SensorCapture::getRGBPixels() {
    const std::shared_ptr<const FrameSet> shown = shownFrames();
    if (shown && shown->colour) return const_cast<ofPixels_<unsigned char>&>(shown->colour->rgb);
    return frontOrEmpty(currentRGBPixels);
}

ofPixels_<unsigned char>& SensorCapture::getCurrentRGBPixels() {
    const std::shared_ptr<const FrameSet> shown = shownFrames();
    if (shown && shown->colour) return const_cast<ofPixels_<unsigned char>&>(shown->colour->rgb);
    ofPixels_<unsigned char>* front;
    {
        ScopedLockUnlessHeld guard(*this);  // callable under lock()
        front = currentRGBPixels;
    }
    return frontOrEmpty(front);
}

namespace {
float sampleAt(const ofPixels_<unsigned short>& raw, int width, int height, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
    const std::size_t index = static_cast<std::size_t>(y) * width + x;
    return index < raw.size() ? static_cast<float>(raw[index]) : 0.0f;
}
}  // namespace

float SensorCapture::getDistanceAt(int x, int y) {
    const std::shared_ptr<const FrameSet> shown = shownFrames();
    if (shown && shown->depth) {
        const ofPixels_<unsigned short>& raw = shown->depth->millimetres;
        return sampleAt(raw, raw.getWidth(), raw.getHeight(), x, y);
    }
    ScopedLockUnlessHeld guard(*this);  // callable under lock()
    return currentDepthRawPixels != nullptr ? sampleAt(*currentDepthRawPixels, width, height, x, y) : 0.0f;
}

// From the frame set update() took, as every other getter answers: the front buffer may
// already hold a frame the capture thread published since.
ofPixels_<unsigned short> SensorCapture::copyDepthRawPixels() {
    const std::shared_ptr<const FrameSet> shown = shownFrames();
    if (shown && shown->depth) return shown->depth->millimetres;
    ScopedLockUnlessHeld guard(*this);  // callable under lock()
    return currentDepthRawPixels != nullptr ? *currentDepthRawPixels : ofPixels_<unsigned short>();
}

ofPixels_<unsigned short> SensorCapture::copyShownDepthRawPixels() { return copyDepthRawPixels(); }
