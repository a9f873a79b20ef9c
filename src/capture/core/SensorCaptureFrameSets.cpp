// Frame sets: built on the capture thread when a frame is published (once someone has
// asked for them), handed to any thread as shared immutable values.
#include "SensorCapture.h"

#include "core/FramePool.h"

#include <ofLog.h>

#include <Poco/ScopedLock.h>

#include <thread>

namespace {
// How long the destructor gives threads inside waitForFrames to leave it.
constexpr std::chrono::milliseconds kWaitersLeave(1000);
}  // namespace

std::shared_ptr<const DepthFrame> SensorCapture::depthFrameOf(const ofPixels_<unsigned char>& image,
                                                             const ofPixels_<unsigned short>* raw, XnUInt32 frameId,
                                                             XnUInt64 timestamp) {
    std::shared_ptr<DepthFrame> depth = framePool->depthFrame();
    if (raw != nullptr) {
        depth->millimetres = *raw;
    } else {
        depth->millimetres.clear();
    }
    depth->image = image;
    depth->frameId = frameId;
    depth->timestamp = timestamp;
    depth->registered = supportsRegistration() && depthGenerator.GetAlternativeViewPointCap().IsViewPointAs(imageGenerator);
    // Registered, the map is the colour camera's view at the depth map's size: the
    // same angles (the two cameras share a field of view) at the same size.
    depth->intrinsics = depthIntrinsics;
    return depth;
}

std::shared_ptr<const ColourFrame> SensorCapture::colourFrameOf(const ofPixels_<unsigned char>& rgb, XnUInt32 frameId,
                                                               XnUInt64 timestamp) {
    std::shared_ptr<ColourFrame> colour = framePool->colourFrame();
    colour->rgb = rgb;
    colour->frameId = frameId;
    colour->timestamp = timestamp;
    colour->intrinsics = colourIntrinsics;
    return colour;
}

void SensorCapture::numberForPlayback(FrameSet& frames) const {
    // A player numbers its frames as it plays them: the frame ID is the frame number.
    if (usingPlayer) frames.playbackFrame = frames.depth ? frames.depth->frameId : frames.colour ? frames.colour->frameId : 0;
}

std::shared_ptr<const FrameSet> SensorCapture::makeFrameSet(bool depthChanged, bool colourChanged) {
    auto frames = std::make_shared<FrameSet>();
    std::shared_ptr<const FrameSet> previous;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        previous = latestFrameSet;
        frames->sequence = ++frameSetsPublished;
    }
    // The back buffers are the capture thread's own until the exchange that follows.
    if (depthChanged && backDepthPixels != nullptr) {
        frames->depth = depthFrameOf(*backDepthPixels, backDepthRawPixels, backDepthFrame, backDepthTime);
    } else if (previous) {
        frames->depth = previous->depth;
    }
    if (colourChanged && backRGBPixels != nullptr) {
        frames->colour = colourFrameOf(*backRGBPixels, backImageFrame, backImageTime);
    } else if (previous) {
        frames->colour = previous->colour;
    }
    numberForPlayback(*frames);
    return frames;
}

std::shared_ptr<const FrameSet> SensorCapture::frameSetOfFront() {
    auto frames = std::make_shared<FrameSet>();
    frames->sequence = ++frameSetsPublished;
    if (frontDepthFrame != 0 && currentDepthPixels != nullptr) {
        frames->depth = depthFrameOf(*currentDepthPixels, currentDepthRawPixels, frontDepthFrame, frontDepthTime);
    }
    if (frontImageFrame != 0 && currentRGBPixels != nullptr) {
        frames->colour = colourFrameOf(*currentRGBPixels, frontImageFrame, frontImageTime);
    }
    numberForPlayback(*frames);
    return frames;
}

std::shared_ptr<const FrameSet> SensorCapture::latestFrames() {
    frameSetsWanted = true;
    ScopedLockUnlessHeld guard(*this);  // callable under lock()
    return latestFrameSet;
}

const char* SensorCapture::whyNoFrameWillCome() const {
    switch (stage.load()) {
        case Stage::NotSetUp: return "nothing is set up yet: call setup() or setupWithFile() first";
        case Stage::NoStream: return "set-up found no stream";
        case Stage::Capturing: break;
    }
    return isThreadRunning() ? "" : "the capture thread is stopped";
}

std::shared_ptr<const FrameSet> SensorCapture::waitForFrames(std::uint64_t afterSequence, std::chrono::milliseconds timeout) {
    frameSetsWanted = true;
    ++frameSetWaiters;
    std::shared_ptr<const FrameSet> found;
    const char* hopeless = "";
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        for (;;) {
            if (latestFrameSet && latestFrameSet->sequence > afterSequence) {
                found = latestFrameSet;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (isShuttingDown || left.count() <= 0) break;
            hopeless = whyNoFrameWillCome();
            if (*hopeless != '\0') break;
            frameSetPublished.tryWait(mutex, static_cast<long>(left.count()));
        }
    }
    --frameSetWaiters;
    if (*hopeless != '\0' && !saidWhyNoFrameWillCome.exchange(true)) {
        ofLogWarning(logName) << "waiting for frames returns at once: " << hopeless << "; no frame will come";
    }
    return found;
}

void SensorCapture::releaseFrameSetWaiters() {
    // Taking the lock once after the flag is set: a waiter is then either about to see the
    // flag or already waiting, and the broadcast reaches it.
    { Poco::ScopedLock<Poco::FastMutex> guard(mutex); }
    frameSetPublished.broadcast();
    const auto end = std::chrono::steady_clock::now() + kWaitersLeave;
    while (frameSetWaiters > 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SensorCapture::setFramePublishedListener(std::function<void()> listener) {
    auto kept = listener ? std::make_shared<const std::function<void()>>(std::move(listener)) : nullptr;
    Poco::ScopedLock<Poco::FastMutex> guard(listenerMutex);
    framePublishedListener = std::move(kept);
}

CameraIntrinsics SensorCapture::getDepthIntrinsics() const { return depthIntrinsics; }

CameraIntrinsics SensorCapture::getColourIntrinsics() const { return colourIntrinsics; }

bool hasColouredPoints(const FrameSet& frames) {
    if (!frames.depth || !frames.colour) return false;
    const DepthFrame& depth = *frames.depth;
    return depth.registered && frames.colour->rgb.getWidth() == depth.millimetres.getWidth() &&
           frames.colour->rgb.getHeight() == depth.millimetres.getHeight();
}

std::vector<MetricPoint> pointsInMetres(const FrameSet& frames) {
    if (!frames.depth) return {};
    const DepthFrame& depth = *frames.depth;
    const bool coloured = hasColouredPoints(frames);
    CameraIntrinsics camera = depth.intrinsics;
    camera.width = depth.millimetres.getWidth();
    camera.height = depth.millimetres.getHeight();
    return pointsInMetres(camera, depth.millimetres.getPixels(), coloured ? frames.colour->rgb.getPixels() : nullptr);
}
