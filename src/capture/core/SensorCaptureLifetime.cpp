// The capture's lifetime on the main thread: what a new capture holds before set-up (the
// option tables), and the end, stopping the capture thread before OpenNI is let go.
#include "SensorCapture.h"

#include "core/CaptureParts.h"
#include "core/FramePool.h"
#include "core/CaptureThreadTasks.h"
#include "playback/PlaybackControl.h"

#include <ofLog.h>

#include <chrono>

using namespace depthview;

namespace {
// How long shutting down lets a capture cycle finish on its own before it wakes the wait.
constexpr std::chrono::milliseconds kShutdownWaitBeforeWaking(200);
}  // namespace

SensorCapture::SensorCapture()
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
      hasNewPixels(false),
      useTexture(true),
      session(std::make_unique<Session>()),
      cycle(std::make_unique<Cycle>()),
      handOff(std::make_unique<HandOff>()),
      converters(std::make_unique<Converters>()),
      watches(std::make_unique<Watches>()),
      playback(std::make_unique<PlaybackControl>()),
      captureTasks(std::make_unique<CaptureThreadTasks>()) {
    handOff->framePool = std::make_shared<FramePool>();
}

SensorCapture::~SensorCapture() { shutDown(); }

void SensorCapture::shutDown() {
    if (session->shutDownDone) return;
    session->shutDownDone = true;
    // The grabber's destructor line, written here for every capture on purpose: logs are
    // read for it as the sign that the capture let OpenNI go.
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
    if (session->errorStateCallback != nullptr) context.UnregisterFromErrorStateChange(session->errorStateCallback);
    // Stopping a node that was never created crashes inside OpenNI.
    if (imageGenerator.IsValid()) imageGenerator.StopGenerating();
    if (depthGenerator.IsValid()) depthGenerator.StopGenerating();
    context.Release();
    device.Release();
}

// ---------------------------------------------------------------------------------------
// Option tables

void SensorCapture::initConstants() {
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
