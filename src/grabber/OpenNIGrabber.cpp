#include "OpenNIGrabber.h"

#include "ColourMapConverter.h"
#include "ConfigurationCheck.h"
#include "FrameSizeLimit.h"
#include "RecordingVetting.h"
#include "DepthColourMapper.h"
#include "DepthGreyConverter.h"
#include "PlaybackControl.h"
#include "RgbToRgba.h"
#include "SetupAdvice.h"
#include "StreamRate.h"
#include "StreamRecorder.h"
#include "StreamWatch.h"

#include <ofAppRunner.h>
#include <ofGraphics.h>
#include <ofLog.h>
#include <ofUtils.h>

#include <GLES/gl.h>
#include <Poco/ScopedLock.h>
#include <XnLog.h>


#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>
#include <utility>

const std::string OpenNIGrabber::logName = "OpenNIGrabber";

struct OpenNIGrabber::Watches {
    StreamWatch depth, colour;
};

struct OpenNIGrabber::Converters {
    // Built from maxDepth at allocation; read by the capture thread only afterwards.
    DepthGreyConverter depthToGrey;
    // Capture thread only from here on.
    DepthColourMapper depthColourMapper;
    ColourMapConverter colourConverter;  // remembers the last colour problem, so it is logged once
    StreamRate depthRate, imageRate;
};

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

// How long the destructor lets a capture cycle finish on its own before it wakes the wait.
constexpr std::chrono::milliseconds kShutdownWaitBeforeWaking(200);
}  // namespace

OpenNIGrabber::OpenNIGrabber()
    : width(320),
      height(240),
      rgbWidth(320),
      rgbHeight(240),
      primaryNode(nullptr),
      isShuttingDown(false),
      isFrameNew(false),
      configFileName("OpenNIGrabber_config.xml"),
      usingDepth(false),
      usingImage(false),
      usingIR(false),
      usingPlayer(false),
      usingRawDepth(false),
      backDepthPixels(nullptr),
      currentDepthPixels(nullptr),
      maxDepth(0.0f),
      backDepthRawPixels(nullptr),
      currentDepthRawPixels(nullptr),
      backRGBPixels(nullptr),
      currentRGBPixels(nullptr),
      pointCloudReady(false),
      colorPointCloud(false),
      hasNewPixels(false),
      useTexture(true),
      converters(std::make_unique<Converters>()),
      watches(std::make_unique<Watches>()),
      playback(std::make_unique<PlaybackControl>()) {}

OpenNIGrabber::~OpenNIGrabber() {
    ofLogVerbose(logName) << "OpenNIGrabber::~OpenNIGrabber";
    if (currentRecorder()) stopRecording();  // the file is closed while capture still runs
    isShuttingDown = true;
    releaseFrameSetWaiters();
    // A player whose file never delivers a frame (a map mode larger than its frames)
    // leaves OpenNI's wait blocked for good; turning its looping off ends that wait, with
    // end of file. A sensor's wait ends by OpenNI's own timeout.
    if (!waitForThread(true, kShutdownWaitBeforeWaking.count()) && player.IsValid()) {
        ofLogVerbose(logName) << "the capture thread is still waiting for OpenNI; ending the playback's wait";
        player.SetRepeat(FALSE);
    }
    waitForThread(true);
    if (errorStateCallback != nullptr) context.UnregisterFromErrorStateChange(errorStateCallback);
    // Stopping a node that was never created crashes inside OpenNI.
    if (imageGenerator.IsValid()) imageGenerator.StopGenerating();
    if (depthGenerator.IsValid()) depthGenerator.StopGenerating();
    context.Release();
    device.Release();
}

// ---------------------------------------------------------------------------------------
// Option tables

void OpenNIGrabber::initConstants() {
    ofLogVerbose(logName) << "OpenNIGrabber::initConstants";

    primaryStreamOptions.values[0] = "Any";
    primaryStreamOptions.values[1] = xnProductionNodeTypeToString(XN_NODE_TYPE_DEPTH);
    primaryStreamOptions.values[2] = xnProductionNodeTypeToString(XN_NODE_TYPE_IMAGE);
    primaryStreamOptions.values[3] = xnProductionNodeTypeToString(XN_NODE_TYPE_IR);
    primaryStreamOptions.values[4] = xnProductionNodeTypeToString(XN_NODE_TYPE_AUDIO);
    primaryStreamOptions.count = 5;

    registrationOptions.values[0] = 0;
    registrationOptions.values[1] = 1;
    registrationOptions.valueNames[0] = "Off";
    registrationOptions.valueNames[1] = "Depth -> Image";
    registrationOptions.count = 2;

    const XnResolution resolutions[] = {XN_RES_QVGA, XN_RES_VGA, XN_RES_SXGA, XN_RES_UXGA};
    int index = 0;
    for (XnResolution resolution : resolutions) {
        resolutionOptions.values[index++] = static_cast<XnUInt32>(resolution);
        resolutionOptions.valueNames[resolution] = xn::Resolution(resolution).GetName();
    }
    resolutionOptions.count = index;
}

// ---------------------------------------------------------------------------------------
// Set-up

namespace {

// OpenNI's loaders can throw (a damaged recording makes libnimRecorder throw bad_alloc);
// nothing of that may leave the grabber. Returns the call's status, or an error status
// after one line saying what was thrown.
template <class Call>
XnStatus guarded(const std::string& what, Call call) {
    try {
        return call();
    } catch (const std::exception& e) {
        ofLogError(OpenNIGrabber::logName) << "OpenNI failed while opening " << what << ": " << e.what()
                                          << "; going on without it";
    } catch (...) {
        ofLogError(OpenNIGrabber::logName) << "OpenNI failed while opening " << what << "; going on without it";
    }
    return XN_STATUS_ERROR;
}

}  // namespace

bool OpenNIGrabber::setup() {
    ofLogVerbose(logName) << "OpenNIGrabber::setup";
    xn::EnumerationErrors errors;
    const std::string path = ofToDataPath(configFileName, true);
    // OpenNI's XML loader only gets what cannot crash it; a missing file it reports itself.
    const ConfigurationCheck::Result checked = ConfigurationCheck::check(path);
    std::string refusal = checked.reason + "; no stream is running";
    bool refused = checked.verdict != ConfigurationCheck::Verdict::Acceptable &&
                   checked.verdict != ConfigurationCheck::Verdict::Missing;
    XnStatus status = XN_STATUS_CORRUPT_FILE;
    if (checked.verdict == ConfigurationCheck::Verdict::NotAFile) status = XN_STATUS_OS_FILE_OPEN_FAILED;
    // The recording the configuration plays is vetted as setupWithFile vets one.
    const std::string& recording = checked.recording;
    if (!refused && !recording.empty()) {
        const RecordingVetting::Verdict vetted = RecordingVetting::vet(recording, path);
        refused = vetted.refused;
        if (refused) {
            refusal = vetted.warning;
            status = vetted.status;
        }
    }
    if (!refused) status = guarded(path, [&] { return context.InitFromXmlFile(path.c_str(), scriptNode, &errors); });
    ofLogVerbose(logName) << "OpenNIGrabber::setup " << xnGetStatusString(status) << " : " << path;
    createGenerators();
    start();
    if (!hasLiveStream()) {
        ofLogWarning(logName) << (refused ? refusal : SetupAdvice::forConfiguration(path, status, recording));
    }
    return hasLiveStream();
}

bool OpenNIGrabber::setupWithFile(std::string recording) {
    ofLogVerbose(logName) << "OpenNIGrabber::setupWithFile";
    // OpenNI's logging settings come from the configuration, read by the same loader.
    const std::string logSettings = ofToDataPath(configFileName, false);
    if (ConfigurationCheck::check(logSettings).verdict == ConfigurationCheck::Verdict::Acceptable) {
        xnLogInitFromXmlFile(logSettings.c_str());
    }
    XnStatus status = context.Init();
    if (status != XN_STATUS_OK) {
        ofLogVerbose(logName) << "Setup with File failed: no context: " << xnGetStatusString(status);
        ofLogWarning(logName) << "OpenNI could not start: " << xnGetStatusString(status) << "; no stream is running";
        return false;
    }
    const std::string path = ofToDataPath(recording, false);
    std::cout << "ofToDataPath(recording).c_str()" << path << std::endl;
    const RecordingVetting::Verdict vetted = RecordingVetting::vet(path);
    status = vetted.refused ? vetted.status : guarded(path, [&] { return context.OpenFileRecording(path.c_str(), player); });
    createGenerators();
    if (status != XN_STATUS_OK) {
        ofLogVerbose(logName) << "Setup with File failed: " << xnGetStatusString(status);
    } else {
        ofLogVerbose(logName) << "Setup passed " << xnGetStatusString(status);
    }
    start();
    if (!hasLiveStream()) {
        ofLogWarning(logName) << (vetted.refused ? vetted.warning : SetupAdvice::forRecording(path, status));
    }
    return hasLiveStream();
}

bool OpenNIGrabber::hasLiveStream() const { return usingDepth || usingImage; }

bool OpenNIGrabber::isReady() const {
    const bool depthQuiet = !usingDepth || watches->depth.isStalled();
    const bool colourQuiet = !usingImage || watches->colour.isStalled();
    return hasLiveStream() && !(depthQuiet && colourQuiet);
}

void OpenNIGrabber::checkStreamsDeliver() {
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

void OpenNIGrabber::createGenerators() {
    ofLogVerbose(logName) << "OpenNIGrabber::createGenerators";
    xn::NodeInfoList list;
    XnStatus status = context.EnumerateExistingNodes(list);
    if (status == XN_STATUS_OK) {
        for (xn::NodeInfoList::Iterator it = list.Begin(); it != list.End(); ++it) {
            xn::NodeInfo info = *it;
            switch (info.GetDescription().Type) {
                case XN_NODE_TYPE_DEVICE:
                    ofLogVerbose(logName) << "Creating device";
                    info.GetInstance(device);
                    break;
                case XN_NODE_TYPE_DEPTH:
                    ofLogVerbose(logName) << "Creating depth generator";
                    usingDepth = true;
                    usingRawDepth = true;
                    info.GetInstance(depthGenerator);
                    break;
                case XN_NODE_TYPE_IMAGE:
                    ofLogVerbose(logName) << "Creating image generator";
                    usingImage = true;
                    info.GetInstance(imageGenerator);
                    break;
                case XN_NODE_TYPE_IR:
                    ofLogVerbose(logName) << "Creating ir generator";
                    usingIR = true;
                    info.GetInstance(irGenerator);
                    break;
                case XN_NODE_TYPE_PLAYER:
                    ofLogVerbose(logName) << "Creating player";
                    usingPlayer = true;
                    info.GetInstance(player);
                    break;
                default: break;
            }
        }
    } else {
        ofLogVerbose(logName) << "OpenNIGrabber::setup failed: " << xnGetStatusString(status);
    }
    // The handle is kept so the destructor can unregister: OpenNI must not call back
    // into a grabber that is gone.
    if (context.RegisterToErrorStateChange(&OpenNIGrabber::onErrorStateChanged, this, errorStateCallback) !=
        XN_STATUS_OK) {
        errorStateCallback = nullptr;
    }
}

void XN_CALLBACK_TYPE OpenNIGrabber::onErrorStateChanged(XnStatus errorState, void* cookie) {
    auto* grabber = static_cast<OpenNIGrabber*>(cookie);
    const XnStatus previous = grabber != nullptr ? grabber->lastErrorState.exchange(errorState) : XN_STATUS_OK;
    if (errorState != XN_STATUS_OK) {
        ofLogVerbose(logName) << "OpenNIGrabber::onErrorStateChanged" << xnGetStatusString(errorState);
    } else if (previous != XN_STATUS_OK) {
        ofLogVerbose(logName) << "OpenNIGrabber::onErrorStateChanged recovered";
    }
}

// ---------------------------------------------------------------------------------------
// Buffers

void OpenNIGrabber::allocateDepthBuffers() {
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
    if (useTexture) depthTexture.allocate(width, height, GL_RGBA);
}

void OpenNIGrabber::allocateDepthRawBuffers() {
    ofLogVerbose(logName) << "allocateDepthRawBuffers " << usingRawDepth;
    if (!usingRawDepth) return;
    for (auto& buffer : depthRawPixels) {
        buffer.allocate(width, height, OF_PIXELS_MONO);
        buffer.set(0);  // no reading until a frame arrives
    }
    shownDepthRawPixels.allocate(width, height, OF_PIXELS_MONO);
    shownDepthRawPixels.set(0);
    currentDepthRawPixels = &depthRawPixels[0];
    backDepthRawPixels = &depthRawPixels[1];
}

void OpenNIGrabber::allocateRGBBuffers() {
    ofLogVerbose(logName) << "allocateRGBBuffers" << usingImage;
    if (!usingImage) return;
    for (auto& buffer : rgbPixels) {
        buffer.allocate(rgbWidth, rgbHeight, OF_IMAGE_COLOR);
        buffer.set(0);  // black until a frame arrives
    }
    currentRGBPixels = &rgbPixels[0];
    backRGBPixels = &rgbPixels[1];
    if (!useTexture) return;
    for (auto& buffer : rgbaPixels) {
        buffer.allocate(rgbWidth, rgbHeight, OF_IMAGE_COLOR_ALPHA);
        RgbToRgba::expand(rgbPixels[0].getPixels(), buffer.getPixels(), rgbPixels[0].size() / 3);  // opaque black
    }
    currentRGBAPixels = &rgbaPixels[0];
    backRGBAPixels = &rgbaPixels[1];
    rgbTexture.allocate(rgbWidth, rgbHeight, GL_RGBA);
    rgbTexture.loadData(*currentRGBAPixels);  // black until a frame arrives
}

bool OpenNIGrabber::generateDepthPixels() {
    const XnDepthPixel* map = depthMetaData.Data();
    if (depthMetaData.FrameID() == 0 || map == nullptr || backDepthPixels == nullptr) return false;
    const MapPlacement placement =
        MapPlacement::place(width, height, static_cast<int>(depthMetaData.XRes()), static_cast<int>(depthMetaData.YRes()),
                            static_cast<int>(depthMetaData.XOffset()), static_cast<int>(depthMetaData.YOffset()));
    // Samples are never read past the map's own data.
    if (depthMetaData.DataSize() < static_cast<XnUInt32>(placement.mapStride) * depthMetaData.YRes() * sizeof(XnDepthPixel)) {
        return false;
    }
    // What a cropped or smaller map does not cover holds no reading.
    if (!placement.coversStore) backDepthPixels->set(0);
    const bool withRaw = usingRawDepth && backDepthRawPixels != nullptr;
    if (withRaw && !placement.coversStore) backDepthRawPixels->set(0);
    const auto colouring = static_cast<DepthColouring>(depthColouring.load());
    if (colouring == DepthColouring::Grey) {
        if (withRaw) {
            converters->depthToGrey.convertAndCopyRaw(map, placement, backDepthPixels->getPixels(), backDepthRawPixels->getPixels(),
                                          width);
        } else {
            converters->depthToGrey.convert(map, placement, backDepthPixels->getPixels(), width);
        }
    } else {
        if (withRaw) {
            for (int row = 0; row < placement.rows; ++row) {
                std::memcpy(backDepthRawPixels->getPixels() +
                                static_cast<std::size_t>(placement.storeY + row) * width + placement.storeX,
                            map + static_cast<std::size_t>(row) * placement.mapStride,
                            static_cast<std::size_t>(placement.columns) * sizeof(XnDepthPixel));
            }
        }
        converters->depthColourMapper.convert(colouring, map, placement, backDepthPixels->getPixels(), width, maxDepth,
                                  rainbowNear.load(), rainbowFar.load());
    }
    return true;
}

bool OpenNIGrabber::generateImagePixels() {
    if (!imageGenerator.IsValid() || backRGBPixels == nullptr) return false;
    if (converters->colourConverter.convert(imageMetaData, *backRGBPixels) != ColourMapConverter::Result::Converted) return false;
    if (backRGBAPixels != nullptr) {
        const ofPixels_<unsigned char>& rgb = *backRGBPixels;
        if (backRGBAPixels->getWidth() != rgb.getWidth() || backRGBAPixels->getHeight() != rgb.getHeight()) {
            backRGBAPixels->allocate(rgb.getWidth(), rgb.getHeight(), OF_IMAGE_COLOR_ALPHA);  // the map changed size
        }
        RgbToRgba::expand(rgb.getPixels(), backRGBAPixels->getPixels(), rgb.size() / 3);
    }
    return true;
}

float OpenNIGrabber::getDistanceAt(int x, int y) {
    Poco::ScopedLock<Poco::FastMutex> guard(mutex);
    if (currentDepthRawPixels == nullptr || x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
    const std::size_t index = static_cast<std::size_t>(y) * width + x;
    if (index >= currentDepthRawPixels->size()) return 0.0f;
    return static_cast<float>((*currentDepthRawPixels)[index]);
}

// ---------------------------------------------------------------------------------------
// Capture and hand-off

namespace {

// The frame's full size, or false (with one error line) when it cannot be a real one.
bool acceptedSize(const xn::MapMetaData& map, const char* stream, int& w, int& h) {
    const XnUInt32 fullX = map.FullXRes() != 0 ? map.FullXRes() : map.XRes();
    const XnUInt32 fullY = map.FullYRes() != 0 ? map.FullYRes() : map.YRes();
    if (fullX < 1 || fullY < 1 || fullX > kLargestFrameSide || fullY > kLargestFrameSide) {
        ofLogError(OpenNIGrabber::logName) << "the " << stream << " map reports " << fullX << " x " << fullY
                                           << " pixels, not a size a sensor sends (1 to " << kLargestFrameSide
                                           << " a side); the " << stream << " stream is not used";
        return false;
    }
    w = static_cast<int>(fullX);
    h = static_cast<int>(fullY);
    return true;
}

}  // namespace

void OpenNIGrabber::readFrameSizes() {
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

void OpenNIGrabber::start() {
    initConstants();
    // A program without a window (no GL context) keeps frames as pixels only.
    if (useTexture && !ofIsGLContextCurrent()) {
        useTexture = false;
        ofLogNotice(logName) << "no GL context on this thread: frames are kept as pixels, without textures";
    }
    readFrameSizes();
    if (usingPlayer) {
        playback->attach(context, player, usingDepth ? &depthGenerator : nullptr, usingImage ? &imageGenerator : nullptr);
    }
    watches->depth.arrived();  // the quiet time counts from the start
    watches->colour.arrived();
    allocateDepthBuffers();
    allocateDepthRawBuffers();
    allocateRGBBuffers();

    pointCloud.setMode(OF_PRIMITIVE_POINTS);
    pointCloud.getVertices().assign(static_cast<std::size_t>(width) * height, ofVec3f());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ofVec3f& vertex = pointCloud.getVertices()[static_cast<std::size_t>(y) * width + x];
            vertex.x = static_cast<float>(x);
            vertex.y = static_cast<float>(y);
        }
    }
    startThread(true, false);
}

void OpenNIGrabber::threadedFunction() {
    while (isThreadRunning()) readFrame();
    playback->captureEnded();
}

void OpenNIGrabber::readFrame() {
    if (isShuttingDown) return;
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

void OpenNIGrabber::takeFrames() {
    if (depthGenerator.IsValid()) depthGenerator.GetMetaData(depthMetaData);
    if (imageGenerator.IsValid()) imageGenerator.GetMetaData(imageMetaData);
    if (irGenerator.IsValid()) irGenerator.GetMetaData(irMetaData);

    // Only a frame OpenNI has not handed out before is converted, once. Depth and colour
    // are published together: a frame goes out when every stream has brought one since
    // the last, or early when one stream brings its next before the other came (a slower
    // or stalled stream), so nothing waits and nothing is lost.
    const bool newDepth = usingDepth && depthMetaData.FrameID() != lastDepthFrame;
    const bool newColour = usingImage && imageMetaData.FrameID() != lastImageFrame;
    if (newDepth || newColour) {
        if (const std::shared_ptr<StreamRecorder> recording = currentRecorder()) {
            if (newDepth) recording->offerDepth(depthMetaData);
            if (newColour) recording->offerColour(imageMetaData);
        }
    }
    if ((newDepth && depthArrived) || (newColour && colourArrived)) publishArrived();
    // A frame that waited for its pair longer than a pair's frames lie apart (the other
    // stream stalled) goes out alone: with the other stream's next frame it would show two
    // moments as one.
    if (newDepth && colourArrived && farApart(arrivedColourTime, depthMetaData.Timestamp())) publishArrived();
    if (newDepth) {
        lastDepthFrame = depthMetaData.FrameID();
        arrivedDepthTime = depthMetaData.Timestamp();
        converters->depthRate.frame(lastDepthFrame, depthMetaData.Timestamp());
        depthFrameRate = converters->depthRate.get();
        depthArrived = true;
        watches->depth.arrived();
        if (generateDepthPixels()) {
            depthConverted = true;
            backDepthFrame = lastDepthFrame;
            backDepthTime = arrivedDepthTime;
            ++depthConversions;
        }
    }
    // The same for a depth frame that came before, in this cycle or an earlier one.
    if (newColour && depthArrived && farApart(arrivedDepthTime, imageMetaData.Timestamp())) publishArrived();
    if (newColour) {
        lastImageFrame = imageMetaData.FrameID();
        arrivedColourTime = imageMetaData.Timestamp();
        converters->imageRate.frame(lastImageFrame, imageMetaData.Timestamp());
        rgbFrameRate = converters->imageRate.get();
        colourArrived = true;
        watches->colour.arrived();
        if (generateImagePixels()) {
            colourConverted = true;
            backImageFrame = lastImageFrame;
            backImageTime = arrivedColourTime;
            ++colourConversions;
        }
    }
    if ((depthArrived || !usingDepth) && (colourArrived || !usingImage)) publishArrived();
}

void OpenNIGrabber::publishArrived() {
    if (depthConverted || colourConverted) {
        publishFrame(depthConverted, colourConverted);
        ++framesPublished;
    }
    depthArrived = colourArrived = depthConverted = colourConverted = false;
}

void OpenNIGrabber::publishFrame(bool depthChanged, bool colourChanged) {
    // Copied before the lock is taken; nothing is built while nobody asks for frame sets.
    const std::shared_ptr<const FrameSet> frames = frameSetsWanted ? makeFrameSet(depthChanged, colourChanged) : nullptr;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        exchangeBuffers(depthChanged, colourChanged);
        if (frames) latestFrameSet = frames;
    }
    if (frames) frameSetPublished.broadcast();
}

void OpenNIGrabber::exchangeBuffers(bool depthChanged, bool colourChanged) {
    if (depthChanged && backDepthPixels != nullptr) {
        std::swap(backDepthPixels, currentDepthPixels);
        if (usingRawDepth && backDepthRawPixels != nullptr) std::swap(backDepthRawPixels, currentDepthRawPixels);
        hasNewDepth = true;
        frontDepthFrame = backDepthFrame;
    }
    if (colourChanged && backRGBPixels != nullptr) {
        std::swap(backRGBPixels, currentRGBPixels);
        std::swap(backRGBAPixels, currentRGBAPixels);
        hasNewRGB = true;
        frontImageFrame = backImageFrame;
    }
    hasNewPixels = true;
}

XnUInt32 OpenNIGrabber::getDepthFrameID() { return frontDepthFrame; }

XnUInt32 OpenNIGrabber::getRGBFrameID() { return frontImageFrame; }

OpenNIGrabber::CaptureCounts OpenNIGrabber::getCaptureCounts() const {
    CaptureCounts counts;
    counts.depthConversions = depthConversions;
    counts.colourConversions = colourConversions;
    counts.framesPublished = framesPublished;
    return counts;
}

void OpenNIGrabber::update() {
    checkStreamsDeliver();  // it logs, so not under the lock
    Poco::ScopedLock<Poco::FastMutex> guard(mutex);
    if (!hasNewPixels) {
        isFrameNew = false;
        isDepthFrameNew = false;
        isRGBFrameNew = false;
        return;
    }
    // Each texture is uploaded only when its stream brought a new frame.
    if (hasNewDepth && usingDepth && useTexture && currentDepthPixels != nullptr) {
        depthTexture.loadData(*currentDepthPixels);
    }
    if (hasNewRGB && usingImage && useTexture && currentRGBAPixels != nullptr) rgbTexture.loadData(*currentRGBAPixels);
    // The raw depth of the frame the texture now shows: the front buffer is the capture
    // thread's to refill after its next publish. Without textures nothing is shown.
    if (hasNewDepth && useTexture && usingRawDepth && currentDepthRawPixels != nullptr &&
        currentDepthRawPixels->size() == shownDepthRawPixels.size()) {
        std::memcpy(shownDepthRawPixels.getPixels(), currentDepthRawPixels->getPixels(),
                    shownDepthRawPixels.size() * sizeof(unsigned short));
        hasShownDepth = true;
    }
    isDepthFrameNew = hasNewDepth;
    isRGBFrameNew = hasNewRGB;
    hasNewDepth = false;
    hasNewRGB = false;
    hasNewPixels = false;
    isFrameNew = true;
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

ofPixels_<unsigned char>& OpenNIGrabber::frontOrEmpty(ofPixels_<unsigned char>* front) {
    return front != nullptr ? *front : emptyPixels;
}

ofPixels_<unsigned char>& OpenNIGrabber::getDepthPixels() { return frontOrEmpty(currentDepthPixels); }

ofPixels_<unsigned char>& OpenNIGrabber::getRGBPixels() { return frontOrEmpty(currentRGBPixels); }

ofPixels_<unsigned char>& OpenNIGrabber::getCurrentRGBPixels() {
    ofPixels_<unsigned char>* front;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        front = currentRGBPixels;
    }
    return frontOrEmpty(front);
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
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        fillPointCloud();
    }
    pointCloudReady = true;
    return pointCloud;
}

void OpenNIGrabber::fillPointCloud() {
    // The cloud comes from the front raw buffer, the frame the textures show, which
    // the capture thread does not write.
    const ofPixels_<unsigned short>* raw = currentDepthRawPixels;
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
    if (colorPointCloud && usingImage && currentRGBPixels != nullptr) {
        colors.resize(vertices.size());
        const ofPixels_<unsigned char>& rgb = *currentRGBPixels;
        const bool sameSize = rgb.getWidth() == width && rgb.getHeight() == height && rgb.size() >= colors.size() * 3;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (sameSize) {
                colors[i] = ofFloatColor(rgb[3 * i] / 255.0f, rgb[3 * i + 1] / 255.0f, rgb[3 * i + 2] / 255.0f, 1.0f);
            } else {
                colors[i] = ofFloatColor(1.0f, 1.0f, 1.0f, 1.0f);
            }
        }
    } else {
        colors.clear();
    }
}

// ---------------------------------------------------------------------------------------
// Registration

bool OpenNIGrabber::canRegister() { return depthGenerator.IsValid() && imageGenerator.IsValid(); }

void OpenNIGrabber::toggleRegistration() {
    if (!supportsRegistration()) return;
    bool registered = depthGenerator.GetAlternativeViewPointCap().IsViewPointAs(imageGenerator);
    if (registered) {
        unregisterDepthToImage();
    } else {
        registerDepthToImage();
    }
}

void OpenNIGrabber::registerDepthToImage() {
    if (!canRegister()) return;
    depthGenerator.GetAlternativeViewPointCap().SetViewPoint(imageGenerator);
}

void OpenNIGrabber::unregisterDepthToImage() {
    if (!canRegister()) return;
    depthGenerator.GetAlternativeViewPointCap().ResetViewPoint();
}

bool OpenNIGrabber::supportsRegistration() {
    return canRegister() && depthGenerator.IsCapabilitySupported(XN_CAPABILITY_ALTERNATIVE_VIEW_POINT);
}

bool OpenNIGrabber::isRegistered() {
    return supportsRegistration() && depthGenerator.GetAlternativeViewPointCap().IsViewPointAs(imageGenerator);
}

// ---------------------------------------------------------------------------------------
// Mirror

bool OpenNIGrabber::supportsMirror() {
    return (depthGenerator.IsValid() && depthGenerator.IsCapabilitySupported(XN_CAPABILITY_MIRROR)) ||
           (imageGenerator.IsValid() && imageGenerator.IsCapabilitySupported(XN_CAPABILITY_MIRROR));
}

bool OpenNIGrabber::isMirrored() {
    if (depthGenerator.IsValid() && depthGenerator.IsCapabilitySupported(XN_CAPABILITY_MIRROR)) {
        return depthGenerator.GetMirrorCap().IsMirrored() != FALSE;
    }
    if (imageGenerator.IsValid() && imageGenerator.IsCapabilitySupported(XN_CAPABILITY_MIRROR)) {
        return imageGenerator.GetMirrorCap().IsMirrored() != FALSE;
    }
    return false;
}

bool OpenNIGrabber::setMirror(bool mirrored) {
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

void OpenNIGrabber::setDepthColouring(DepthColouring colouring) { depthColouring = static_cast<int>(colouring); }

DepthColouring OpenNIGrabber::getDepthColouring() const { return static_cast<DepthColouring>(depthColouring.load()); }

void OpenNIGrabber::setRainbowRange(int nearDepth, int farDepth) {
    nearDepth = std::max(0, std::min(nearDepth, 65534));
    farDepth = std::max(nearDepth + 1, std::min(farDepth, 65535));
    rainbowNear = nearDepth;
    rainbowFar = farDepth;
}

int OpenNIGrabber::getRainbowNear() const { return rainbowNear; }
int OpenNIGrabber::getRainbowFar() const { return rainbowFar; }
float OpenNIGrabber::getDepthFrameRate() const { return depthFrameRate; }
float OpenNIGrabber::getRGBFrameRate() const { return rgbFrameRate; }

ofPixels_<unsigned short> OpenNIGrabber::copyDepthRawPixels() {
    Poco::ScopedLock<Poco::FastMutex> guard(mutex);
    return currentDepthRawPixels != nullptr ? *currentDepthRawPixels : ofPixels_<unsigned short>();
}

ofPixels_<unsigned short> OpenNIGrabber::copyShownDepthRawPixels() {
    Poco::ScopedLock<Poco::FastMutex> guard(mutex);
    if (!useTexture) return currentDepthRawPixels != nullptr ? *currentDepthRawPixels : ofPixels_<unsigned short>();
    return hasShownDepth ? shownDepthRawPixels : ofPixels_<unsigned short>();
}
