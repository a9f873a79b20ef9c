// Setting the capture up, on the main thread: opening a configuration or a recording,
// finding the nodes, starting the capture thread (SensorCaptureBuffers sizes and allocates
// what it fills). SensorCaptureLifetime.cpp has the option tables and the shutdown.
#include "SensorCapture.h"

#include "core/CaptureParts.h"
#include "core/CaptureThreadTasks.h"
#include "vetting/ConfigurationCheck.h"
#include "devices/DeviceOpening.h"
#include "core/FramePool.h"
#include "playback/PlaybackControl.h"
#include "vetting/RecordingVetting.h"
#include "core/SetupAdvice.h"

#include <ofLog.h>
#include <ofUtils.h>

#include <XnLog.h>

#include <sys/stat.h>

#include <cstdio>
#include <iostream>

using namespace depthview;

const std::string SensorCapture::logName = "OpenNIGrabber";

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
        ofLogError(SensorCapture::logName) << "OpenNI failed while opening " << what << ": " << e.what()
                                          << "; going on without it";
    } catch (...) {
        ofLogError(SensorCapture::logName) << "OpenNI failed while opening " << what << "; going on without it";
    }
    return XN_STATUS_ERROR;
}

}  // namespace

bool SensorCapture::refusedSecondSetup() {
    static_assert(std::atomic<Session::Stage>::is_always_lock_free, "read by waiting threads without a lock");
    if (session->setUpCalled) {
        ofLogWarning(logName) << "set-up was called again on a capture that is set up already: nothing new is opened, "
                                 "and the first set-up goes on; use another capture for another source";
        return true;
    }
    session->setUpCalled = true;
    return false;
}

namespace {
bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}
}  // namespace

// The configuration set-up reads: configFileName in the data folder; where that has
// none and the name is a plain file name, the installed one (/etc/depthview for the
// packages), so a program built on the installed library finds it too.
std::string SensorCapture::configurationPath() const {
    const std::string inDataFolder = ofToDataPath(configFileName, true);
    if (configFileName.find('/') != std::string::npos || exists(inDataFolder)) return inDataFolder;
    const std::string installed = std::string(DEPTHVIEW_INSTALLED_CONFIG_DIR) + "/" + configFileName;
    return exists(installed) ? installed : inDataFolder;
}

bool SensorCapture::setup() {
    if (refusedSecondSetup()) return false;
    ofLogVerbose(logName) << "OpenNIGrabber::setup";
    xn::EnumerationErrors errors;
    const std::string path = configurationPath();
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
    std::string deviceProblem;
    if (!refused) status = guarded(path, [&] { return openConfiguration(path, checked.text, errors, deviceProblem); });
    if (!deviceProblem.empty()) {
        refused = true;
        refusal = deviceProblem + "; no stream is running";
    }
    ofLogVerbose(logName) << "OpenNIGrabber::setup " << xnGetStatusString(status) << " : " << path;
    createGenerators();
    if (!usingPlayer) session->deviceIndex = DeviceOpening::indexOf(device);
    start();
    if (!hasLiveStream()) {
        ofLogWarning(logName) << (refused ? refusal : SetupAdvice::forConfiguration(path, status, recording));
    }
    return hasLiveStream();
}

void SensorCapture::chooseDevice(const DeviceChoice& choice) { session->deviceChoice = choice; }

// Opens the configuration at `path` (read and checked as `text`; OpenNI reads it again
// from the file, the only way its loader takes one) on the sensor chooseDevice()
// named; the status of opening.
XnStatus SensorCapture::openConfiguration(const std::string& path, const std::string& text, xn::EnumerationErrors& errors,
                                          std::string& problem) {
    if (session->deviceChoice.by == DeviceChoice::By::Default) return context.InitFromXmlFile(path.c_str(), scriptNode, &errors);
    return DeviceOpening::open(context, scriptNode, errors, path, text, session->deviceChoice, problem);
}

DeviceDescription SensorCapture::getDeviceDescription() const {
    DeviceDescription description;
    xn::Device node = device;
    if (!node.IsValid()) return description;
    xn::NodeInfo info = node.GetInfo();
    description.vendor = info.GetDescription().strVendor;
    description.name = info.GetDescription().strName;
    description.creationInfo = info.GetCreationInfo() != nullptr ? info.GetCreationInfo() : "";
    if (session->deviceIndex >= 0) description.index = session->deviceIndex;
    DeviceOpening::readUsbPlace(description);
    if (node.IsCapabilitySupported(XN_CAPABILITY_DEVICE_IDENTIFICATION)) {
        XnChar serial[256] = {};
        if (node.GetIdentificationCap().GetSerialNumber(serial, sizeof serial) == XN_STATUS_OK) description.serial = serial;
    }
    return description;
}

bool SensorCapture::setupWithFile(std::string recording) {
    if (refusedSecondSetup()) return false;
    ofLogVerbose(logName) << "OpenNIGrabber::setupWithFile";
    // OpenNI's logging settings come from the configuration, read by the same loader.
    const std::string logSettings = configurationPath();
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
    // Kept as it is on purpose, though it reads like a leftover: programs and scripts read
    // this exact line on standard output to learn the path that was opened.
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

void SensorCapture::createGenerators() {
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
    if (context.RegisterToErrorStateChange(&SensorCapture::onErrorStateChanged, this, session->errorStateCallback) !=
        XN_STATUS_OK) {
        session->errorStateCallback = nullptr;
    }
}

void XN_CALLBACK_TYPE SensorCapture::onErrorStateChanged(XnStatus errorState, void* cookie) {
    auto* grabber = static_cast<SensorCapture*>(cookie);
    const XnStatus previous = grabber != nullptr ? grabber->session->lastErrorState.exchange(errorState) : XN_STATUS_OK;
    if (errorState != XN_STATUS_OK) {
        ofLogVerbose(logName) << "OpenNIGrabber::onErrorStateChanged" << xnGetStatusString(errorState);
    } else if (previous != XN_STATUS_OK) {
        ofLogVerbose(logName) << "OpenNIGrabber::onErrorStateChanged recovered";
    }
}

void SensorCapture::start() {
    initConstants();
    // A program without a window (no GL context) keeps frames as pixels only; only one
    // that could draw hears of it.
    if (useTexture && !texturesAvailable()) {
        useTexture = false;
        if (draws()) ofLogNotice(logName) << "no GL context on this thread: frames are kept as pixels, without textures";
    }
    // What textures show is a frame set that update() takes.
    if (useTexture) handOff->frameSetsWanted = true;
    readFrameSizes();
    if (usingPlayer) {
        playback->attach(context, player, usingDepth ? &depthGenerator : nullptr, usingImage ? &imageGenerator : nullptr);
    }
    watches->depth.arrived();  // the quiet time counts from the start
    watches->colour.arrived();
    allocateDepthBuffers();
    allocateDepthRawBuffers();
    allocateRGBBuffers();
    prepareForDrawing();
    captureTasks->captureStarted();
    startThread(true, false);
    session->stage = hasLiveStream() ? Session::Stage::Capturing : Session::Stage::NoStream;  // once the thread runs
}

bool SensorCapture::draws() const { return false; }

bool SensorCapture::texturesAvailable() const { return false; }

void SensorCapture::prepareForDrawing() {}

void SensorCapture::takeForDrawing(bool, bool) {}
