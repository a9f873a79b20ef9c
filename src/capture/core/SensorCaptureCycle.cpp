// The capture cycle, on the capture thread: wait for OpenNI, take what is new, convert it
// into the back buffers, pair depth with colour, and publish the completed frame.
#include "SensorCapture.h"

#include "core/CaptureParts.h"
#include "core/MapPlacement.h"
#include "core/CaptureThreadTasks.h"
#include "playback/PlaybackControl.h"
#include "conversion/RgbToRgba.h"
#include "recording/StreamRecorder.h"

#include <Poco/ScopedLock.h>

#include <cstring>
#include <thread>
#include <utility>

using namespace depthview;

namespace {
// Pause after an OpenNI wait that failed, so a grabber without a working context or
// node does not burn a core cycling.
constexpr std::chrono::milliseconds kPauseAfterFailedWait(5);
// How often a grabber without any node looks whether it is shutting down.
constexpr std::chrono::milliseconds kIdleWithoutNodes(10);
// The farthest apart (in the streams' timestamps) a depth and a colour frame are
// published together: a sensor's pair lies within a frame period.
constexpr XnUInt64 kLargestPairGapMicros = 100000;

bool farApart(XnUInt64 a, XnUInt64 b) { return (a > b ? a - b : b - a) > kLargestPairGapMicros; }

}  // namespace

bool SensorCapture::generateDepthPixels() {
    const XnDepthPixel* map = depthMetaData.Data();
    if (depthMetaData.FrameID() == 0 || map == nullptr || backDepthPixels == nullptr) return false;
    const MapPlacement placement =
        MapPlacement::place(width, height, static_cast<int>(depthMetaData.XRes()), static_cast<int>(depthMetaData.YRes()),
                            static_cast<int>(depthMetaData.XOffset()), static_cast<int>(depthMetaData.YOffset()));
    // Samples are never read past the map's own data.
    if (depthMetaData.DataSize() < static_cast<XnUInt32>(placement.mapStride) * depthMetaData.YRes() * sizeof(XnDepthPixel)) {
        return false;
    }
    // Into the back buffers, or straight into a frame of the set to come.
    ofPixels_<unsigned char>* image = backDepthPixels;
    ofPixels_<unsigned short>* raw = usingRawDepth ? backDepthRawPixels : nullptr;
    if (cycle->frameSetsOnly) {
        if (!cycle->depthFrame) cycle->depthFrame = handOff->framePool->depthFrame();
        image = &cycle->depthFrame->image;
        raw = nullptr;
        if (usingRawDepth) {
            raw = &cycle->depthFrame->millimetres;
            raw->allocate(width, height, OF_PIXELS_MONO);
        } else {
            cycle->depthFrame->millimetres.clear();
        }
    }
    const bool withRaw = raw != nullptr;
    // The samples as they are, placed in the full-size store.
    const auto copyRaw = [&] {
        for (int row = 0; row < placement.rows; ++row) {
            std::memcpy(raw->getPixels() + static_cast<std::size_t>(placement.storeY + row) * width + placement.storeX,
                        map + static_cast<std::size_t>(row) * placement.mapStride,
                        static_cast<std::size_t>(placement.columns) * sizeof(XnDepthPixel));
        }
    };
    // What a cropped or smaller map does not cover holds no reading.
    if (withRaw && !placement.coversStore) raw->set(0);
    cycle->backDepthImageMade = !withRaw || depthImagesMade.load();
    if (!cycle->backDepthImageMade) {
        copyRaw();  // no image: nobody asked for one
        if (cycle->frameSetsOnly) image->clear();
        return true;
    }
    if (cycle->frameSetsOnly) image->allocate(width, height, OF_IMAGE_COLOR_ALPHA);
    if (!placement.coversStore) image->set(0);
    const auto colouring = static_cast<DepthColouring>(depthColouring.load());
    if (colouring == DepthColouring::Grey) {
        if (withRaw) {
            converters->depthToGrey.convertAndCopyRaw(map, placement, image->getPixels(), raw->getPixels(), width);
        } else {
            converters->depthToGrey.convert(map, placement, image->getPixels(), width);
        }
    } else {
        if (withRaw) copyRaw();
        converters->depthColourMapper.convert(colouring, map, placement, image->getPixels(), width, maxDepth,
                                  rainbowNear.load(), rainbowFar.load());
    }
    return true;
}

bool SensorCapture::generateImagePixels() {
    if (!imageGenerator.IsValid() || backRGBPixels == nullptr) return false;
    ofPixels_<unsigned char>* rgbTarget = backRGBPixels;
    if (cycle->frameSetsOnly) {
        if (!cycle->colourFrame) cycle->colourFrame = handOff->framePool->colourFrame();
        rgbTarget = &cycle->colourFrame->rgb;
    }
    if (converters->colourConverter.convert(imageMetaData, *rgbTarget) != ColourMapConverter::Result::Converted) return false;
    // The RGBA copy is for the colour texture, which frame sets never feed.
    if (handOff->backRGBAPixels != nullptr && !cycle->frameSetsOnly) {
        const ofPixels_<unsigned char>& rgb = *backRGBPixels;
        if (handOff->backRGBAPixels->getWidth() != rgb.getWidth() || handOff->backRGBAPixels->getHeight() != rgb.getHeight()) {
            handOff->backRGBAPixels->allocate(rgb.getWidth(), rgb.getHeight(), OF_IMAGE_COLOR_ALPHA);  // the map changed size
        }
        RgbToRgba::expand(rgb.getPixels(), handOff->backRGBAPixels->getPixels(), rgb.size() / 3);
    }
    return true;
}

void SensorCapture::threadedFunction() {
    while (isThreadRunning()) readFrame();
    captureTasks->captureEnded();
    playback->captureEnded();
    // A wait for frames under way learns that none will come.
    { Poco::ScopedLock<Poco::FastMutex> guard(mutex); }
    handOff->frameSetPublished.broadcast();
}

void SensorCapture::readFrame() {
    if (isShuttingDown) return;
    captureTasks->runPosted();
    if (playback->isAttached()) {
        // A seek's frame is shown at once, without waiting for its pair.
        playback->runPending([this] {
            takeFrames();
            publishArrived();
        });
        if (playback->holds()) {
            watches->depth.arrived();  // a paused playback is not a stalled stream
            watches->colour.arrived();
            playback->idle();
            return;
        }
    }

    // A context without a node (a recording that was refused) would keep OpenNI's wait
    // for its whole timeout, and a grabber being destroyed waiting with it.
    if (!depthGenerator.IsValid() && !imageGenerator.IsValid() && !irGenerator.IsValid() && !player.IsValid()) {
        std::this_thread::sleep_for(kIdleWithoutNodes);
        return;
    }
    XnStatus waitStatus = primaryNode != nullptr ? context.WaitOneUpdateAll(*primaryNode) : context.WaitAnyUpdateAll();
    takeFrames();
    if (playback->isAttached()) playback->afterWait();

    if (waitStatus != XN_STATUS_OK) std::this_thread::sleep_for(kPauseAfterFailedWait);
}

// Takes frames from OpenNI, converts what is new, hands it to a recording, and
// publishes a completed frame.
void SensorCapture::takeFrames() {
    if (depthGenerator.IsValid()) depthGenerator.GetMetaData(depthMetaData);
    if (imageGenerator.IsValid()) imageGenerator.GetMetaData(imageMetaData);
    if (irGenerator.IsValid()) irGenerator.GetMetaData(irMetaData);

    // Only a frame OpenNI has not handed out before is converted, once. Depth and colour
    // are published together: a frame goes out when every stream has brought one since
    // the last, or early when one stream brings its next before the other came (a slower
    // or stalled stream), so nothing waits and nothing is lost.
    const bool newDepth = usingDepth && depthMetaData.FrameID() != cycle->lastDepthFrame;
    const bool newColour = usingImage && imageMetaData.FrameID() != cycle->lastImageFrame;
    if (newDepth || newColour) {
        if (const std::shared_ptr<StreamRecorder> recording = currentRecorder()) {
            if (newDepth) recording->offerDepth(depthMetaData);
            if (newColour) recording->offerColour(imageMetaData);
        }
    }
    if ((newDepth && cycle->depthArrived) || (newColour && cycle->colourArrived)) publishArrived();
    // One frame is put together one way, whatever setFrameSetsOnly says meanwhile.
    if (!cycle->depthConverted && !cycle->colourConverted) cycle->frameSetsOnly = frameSetsOnly.load();
    // A frame that waited for its pair longer than a pair's frames lie apart (the other
    // stream stalled) goes out alone: with the other stream's next frame it would show two
    // moments as one.
    if (newDepth && cycle->colourArrived && farApart(cycle->arrivedColourTime, depthMetaData.Timestamp())) publishArrived();
    if (newDepth) {
        cycle->lastDepthFrame = depthMetaData.FrameID();
        cycle->arrivedDepthTime = depthMetaData.Timestamp();
        converters->depthRate.frame(cycle->lastDepthFrame, depthMetaData.Timestamp());
        depthFrameRate = converters->depthRate.get();
        cycle->depthArrived = true;
        watches->depth.arrived();
        if (generateDepthPixels()) {
            cycle->depthConverted = true;
            cycle->backDepthFrame = cycle->lastDepthFrame;
            cycle->backDepthTime = cycle->arrivedDepthTime;
            ++depthConversions;
        }
    }
    // The same for a depth frame that came before, in this cycle or an earlier one.
    if (newColour && cycle->depthArrived && farApart(cycle->arrivedDepthTime, imageMetaData.Timestamp())) publishArrived();
    if (newColour) {
        cycle->lastImageFrame = imageMetaData.FrameID();
        cycle->arrivedColourTime = imageMetaData.Timestamp();
        converters->imageRate.frame(cycle->lastImageFrame, imageMetaData.Timestamp());
        rgbFrameRate = converters->imageRate.get();
        cycle->colourArrived = true;
        watches->colour.arrived();
        if (generateImagePixels()) {
            cycle->colourConverted = true;
            cycle->backImageFrame = cycle->lastImageFrame;
            cycle->backImageTime = cycle->arrivedColourTime;
            ++colourConversions;
        }
    }
    if ((cycle->depthArrived || !usingDepth) && (cycle->colourArrived || !usingImage)) publishArrived();
}

// Publishes what has arrived since the last publish, and starts a new frame.
void SensorCapture::publishArrived() {
    if (cycle->depthConverted || cycle->colourConverted) {
        publishFrame(cycle->depthConverted, cycle->colourConverted);
        ++framesPublished;
    }
    cycle->depthArrived = cycle->colourArrived = cycle->depthConverted = cycle->colourConverted = false;
}

void SensorCapture::publishFrame(bool depthChanged, bool colourChanged) {
    // Copied before the lock is taken; nothing is built while nobody asks for frame sets.
    const std::shared_ptr<const FrameSet> frames =
        handOff->frameSetsWanted || cycle->frameSetsOnly ? makeFrameSet(depthChanged, colourChanged) : nullptr;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        exchangeBuffers(depthChanged, colourChanged);
        // Without a set of its own (frame sets were asked for only meanwhile) the last one
        // no longer describes the front buffers: update() makes one from them.
        handOff->latestFrameSet = frames;
    }
    if (frames) handOff->frameSetPublished.broadcast();
    std::shared_ptr<const std::function<void()>> listener;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(handOff->listenerMutex);
        listener = handOff->framePublishedListener;
    }
    if (listener) (*listener)();
}

// The exchange itself; the caller holds the lock.
void SensorCapture::exchangeBuffers(bool depthChanged, bool colourChanged) {
    // A frame that went into a frame set only left the pairs as they were.
    const bool pairsWritten = !cycle->frameSetsOnly;
    if (depthChanged && backDepthPixels != nullptr) {
        if (pairsWritten) std::swap(backDepthPixels, currentDepthPixels);
        if (pairsWritten && usingRawDepth && backDepthRawPixels != nullptr) std::swap(backDepthRawPixels, currentDepthRawPixels);
        handOff->hasNewDepth = true;
        handOff->frontDepthFrame = cycle->backDepthFrame;
        handOff->frontDepthTime = cycle->backDepthTime;
    }
    if (colourChanged && backRGBPixels != nullptr) {
        if (pairsWritten) {
            std::swap(backRGBPixels, currentRGBPixels);
            std::swap(handOff->backRGBAPixels, handOff->currentRGBAPixels);
        }
        handOff->hasNewRGB = true;
        handOff->frontImageFrame = cycle->backImageFrame;
        handOff->frontImageTime = cycle->backImageTime;
    }
    hasNewPixels = true;
}

