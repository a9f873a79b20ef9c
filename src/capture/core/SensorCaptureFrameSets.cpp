// Frame sets: built on the capture thread when a frame is published (once someone has
// asked for them), handed to any thread as shared immutable values.
#include "SensorCapture.h"
#include "core/CaptureParts.h"


#include <ofLog.h>

#include <Poco/ScopedLock.h>

#include <thread>

using depthview::FramePool;

namespace {
// How long the destructor gives threads inside waitForFrames to leave it.
constexpr std::chrono::milliseconds kWaitersLeave(1000);


// A stream's frame, copied into buffers from the pool. `image` null: none was made.
std::shared_ptr<DepthFrame> depthFrameCopied(FramePool& pool, const ofPixels_<unsigned char>* image,
                                             const ofPixels_<unsigned short>* raw) {
    std::shared_ptr<DepthFrame> depth = pool.depthFrame();
    if (raw != nullptr) {
        depth->millimetres = *raw;
    } else {
        depth->millimetres.clear();
    }
    if (image != nullptr) {
        depth->image = *image;
    } else {
        depth->image.clear();
    }
    return depth;
}

std::shared_ptr<ColourFrame> colourFrameCopied(FramePool& pool, const ofPixels_<unsigned char>& rgb) {
    std::shared_ptr<ColourFrame> colour = pool.colourFrame();
    colour->rgb = rgb;
    return colour;
}

// The frame's labels beside its pixels.
std::shared_ptr<const DepthFrame> labelled(std::shared_ptr<DepthFrame> depth, XnUInt32 frameId, XnUInt64 timestamp,
                                           bool registered, const CameraIntrinsics& intrinsics) {
    depth->frameId = frameId;
    depth->timestamp = timestamp;
    depth->registered = registered;
    // Registered, the map is the colour camera's view at the depth map's size: the
    // same angles (the two cameras share a field of view) at the same size.
    depth->intrinsics = intrinsics;
    return depth;
}

std::shared_ptr<const ColourFrame> labelled(std::shared_ptr<ColourFrame> colour, XnUInt32 frameId, XnUInt64 timestamp,
                                            const CameraIntrinsics& intrinsics) {
    colour->frameId = frameId;
    colour->timestamp = timestamp;
    colour->intrinsics = intrinsics;
    return colour;
}

// A player numbers its frames as it plays them: the frame ID is the frame number.
void numberForPlayback(FrameSet& frames, bool playing) {
    if (playing) frames.playbackFrame = frames.depth ? frames.depth->frameId : frames.colour ? frames.colour->frameId : 0;
}
}  // namespace

// Capture thread: the set to publish with the frame in the back buffers, built
// outside the lock (copies of the streams that changed, into reused buffers).
std::shared_ptr<const FrameSet> SensorCapture::makeFrameSet(bool depthChanged, bool colourChanged) {
    auto frames = std::make_shared<FrameSet>();
    std::shared_ptr<const FrameSet> previous;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        previous = handOff->latestFrameSet;
        frames->sequence = ++handOff->frameSetsPublished;
    }
    // The frames converted straight into pool buffers (setFrameSetsOnly), or copies of the
    // back buffers, which are the capture thread's own until the exchange that follows.
    std::shared_ptr<DepthFrame> depth;
    if (depthChanged && cycle->frameSetsOnly) {
        depth = std::move(cycle->depthFrame);
    } else if (depthChanged && backDepthPixels != nullptr) {
        // (Without an image made for this frame, none goes into the set: the back image is stale.)
        depth = depthFrameCopied(*handOff->framePool, cycle->backDepthImageMade ? backDepthPixels : nullptr,
                                 backDepthRawPixels);
    }
    if (depth) {
        frames->depth = labelled(std::move(depth), cycle->backDepthFrame, cycle->backDepthTime, isRegistered(), depthIntrinsics);
    } else if (previous) {
        frames->depth = previous->depth;
    }
    std::shared_ptr<ColourFrame> colour;
    if (colourChanged && cycle->frameSetsOnly) {
        colour = std::move(cycle->colourFrame);
    } else if (colourChanged && backRGBPixels != nullptr) {
        colour = colourFrameCopied(*handOff->framePool, *backRGBPixels);
    }
    if (colour) {
        frames->colour = labelled(std::move(colour), cycle->backImageFrame, cycle->backImageTime, colourIntrinsics);
    } else if (previous) {
        frames->colour = previous->colour;
    }
    numberForPlayback(*frames, usingPlayer);
    return frames;
}

// Main thread, under the lock, once: the set of what the front buffers hold, for an
// update() that takes a frame published before anyone asked for frame sets.
std::shared_ptr<const FrameSet> SensorCapture::frameSetOfFront() {
    auto frames = std::make_shared<FrameSet>();
    frames->sequence = ++handOff->frameSetsPublished;
    if (handOff->frontDepthFrame != 0 && currentDepthPixels != nullptr) {
        frames->depth = labelled(depthFrameCopied(*handOff->framePool, depthImagesMade.load() ? currentDepthPixels : nullptr,
                                                  currentDepthRawPixels),
                                 handOff->frontDepthFrame, handOff->frontDepthTime, isRegistered(), depthIntrinsics);
    }
    if (handOff->frontImageFrame != 0 && currentRGBPixels != nullptr) {
        frames->colour = labelled(colourFrameCopied(*handOff->framePool, *currentRGBPixels), handOff->frontImageFrame,
                                  handOff->frontImageTime, colourIntrinsics);
    }
    numberForPlayback(*frames, usingPlayer);
    return frames;
}

std::shared_ptr<const FrameSet> SensorCapture::latestFrames() {
    handOff->frameSetsWanted = true;
    ScopedLockUnlessHeld guard(*this);  // callable under lock()
    return handOff->latestFrameSet;
}

// Why a wait for frames returns at once (nothing set up, no stream, the capture thread
// stopped), said once per capture; empty when a frame may still come.
const char* SensorCapture::whyNoFrameWillCome() const {
    switch (session->stage.load()) {
        case Session::Stage::NotSetUp: return "nothing is set up yet: call setup() or setupWithFile() first";
        case Session::Stage::NoStream: return "set-up found no stream";
        case Session::Stage::Capturing: break;
    }
    return isThreadRunning() ? "" : "the capture thread is stopped";
}

std::shared_ptr<const FrameSet> SensorCapture::waitForFrames(std::uint64_t afterSequence, std::chrono::milliseconds timeout) {
    handOff->frameSetsWanted = true;
    ++handOff->frameSetWaiters;
    std::shared_ptr<const FrameSet> found;
    const char* hopeless = "";
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        for (;;) {
            if (handOff->latestFrameSet && handOff->latestFrameSet->sequence > afterSequence) {
                found = handOff->latestFrameSet;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (isShuttingDown || left.count() <= 0) break;
            hopeless = whyNoFrameWillCome();
            if (*hopeless != '\0') break;
            handOff->frameSetPublished.tryWait(mutex, static_cast<long>(left.count()));
        }
    }
    --handOff->frameSetWaiters;
    if (*hopeless != '\0' && !session->saidWhyNoFrameWillCome.exchange(true)) {
        ofLogWarning(logName) << "waiting for frames returns at once: " << hopeless << "; no frame will come";
    }
    return found;
}

// Destructor: wakes every waiter for good, and gives them a bounded time to leave.
void SensorCapture::releaseFrameSetWaiters() {
    // Taking the lock once after the flag is set: a waiter is then either about to see the
    // flag or already waiting, and the broadcast reaches it.
    { Poco::ScopedLock<Poco::FastMutex> guard(mutex); }
    handOff->frameSetPublished.broadcast();
    const auto end = std::chrono::steady_clock::now() + kWaitersLeave;
    while (handOff->frameSetWaiters > 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SensorCapture::setFramePublishedListener(std::function<void()> listener) {
    auto kept = listener ? std::make_shared<const std::function<void()>>(std::move(listener)) : nullptr;
    Poco::ScopedLock<Poco::FastMutex> guard(handOff->listenerMutex);
    handOff->framePublishedListener = std::move(kept);
}

CameraIntrinsics SensorCapture::getDepthIntrinsics() const { return depthIntrinsics; }

CameraIntrinsics SensorCapture::getColourIntrinsics() const { return colourIntrinsics; }

bool depthview::hasColouredPoints(const FrameSet& frames) {
    if (!frames.depth || !frames.colour) return false;
    const DepthFrame& depth = *frames.depth;
    return depth.registered && frames.colour->rgb.getWidth() == depth.millimetres.getWidth() &&
           frames.colour->rgb.getHeight() == depth.millimetres.getHeight();
}

std::vector<MetricPoint> depthview::pointsInMetres(const FrameSet& frames) {
    if (!frames.depth) return {};
    const DepthFrame& depth = *frames.depth;
    const bool coloured = hasColouredPoints(frames);
    CameraIntrinsics camera = depth.intrinsics;
    camera.width = depth.millimetres.getWidth();
    camera.height = depth.millimetres.getHeight();
    return pointsInMetres(camera, depth.millimetres.getPixels(), coloured ? frames.colour->rgb.getPixels() : nullptr);
}
