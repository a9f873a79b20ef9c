// depthview_ros2: one sensor (or recording) as a ROS 2 depth camera node, on DDS.
//   depthview_ros2 [--ros-args [-r __ns:=/NS] [-r __node:=NAME] [-p NAME:=VALUE]...]
// Exits 0 after SIGINT or SIGTERM; 1 when nothing could be opened or DDS refused; 2 for a
// bad command line or environment.
#include "DdsCamera.h"
#include "ImageMirroring.h"
#include "Ros2Arguments.h"
#include "Ros2Environment.h"

#include <DeviceChoice.h>
#include <SensorBaseline.h>
#include <SensorCapture.h>
#include <SensorRecovery.h>
#include <ofLog.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

const char* const kUsage =
    "usage: depthview_ros2 [--ros-args [-r __ns:=/NAMESPACE] [-r __node:=NAME] [-p NAME:=VALUE]...]\n"
    "Publishes a depth sensor (or a recording) as a ROS 2 depth camera under the node's namespace,\n"
    "on the ROS domain ROS_DOMAIN_ID (default 0); ROS_LOCALHOST_ONLY=1 keeps it on this machine.\n"
    "\n"
    "  -p config:=CONFIG.xml     the OpenNI configuration (default: the shipped one)\n"
    "  -p recording:=FILE.oni    play a recording instead of opening a sensor\n"
    "  -p device:=SERIAL|INDEX   which sensor of several (depthview --list shows them)\n"
    "  -p frame_prefix:=NAME     frame ids NAME_link, NAME_depth_optical_frame, ... (default camera)\n"
    "  -p parent_frame:=room -p mount:=\"X Y Z YAW PITCH ROLL\"   where NAME_link stands in a frame\n"
    "                            shared with other sensors (metres, radians)\n"
    "  -p depth_registration:=true  depth in the colour camera's view (camera/depth_registered/...)\n"
    "  -p publish_points:=false  no point clouds (default: true)\n"
    "  -p jpeg_quality:=1..100   the compressed colour topic's JPEG quality (default 80)\n"
    "  -p compressed_depth_format:=png|rvl   compressedDepth's codec: PNG (default, read by every\n"
    "                            subscriber) or RVL (faster)\n";

// Serves only the warning about unknown names in main. A new parameter has to be added here too,
// or it is reported as ignored although main reads it.
const char* const kParameters[] = {"config",      "recording",      "device",         "frame_prefix", "parent_frame",
                                   "mount",       "depth_registration", "publish_points", "jpeg_quality",
                                   "compressed_depth_format"};

// The type the language lets a signal handler write; volatile makes the main loop read it afresh
// on each turn.
volatile std::sig_atomic_t quitRequested = 0;
void onQuit(int) { quitRequested = 1; }

// A switch as ROS 2 parameters give one (true/false; 1/0 too); false with a line otherwise.
bool readSwitch(const Ros2Arguments& arguments, const char* name, bool& value) {
    const std::string text = arguments.parameter(name);
    // A parameter that is absent or empty leaves value as it was, so the caller's default stands.
    if (text.empty()) return true;
    if (text == "true" || text == "True" || text == "1") {
        value = true;
    } else if (text == "false" || text == "False" || text == "0") {
        value = false;
    } else {
        std::fprintf(stderr, "depthview_ros2: %s '%s' is not true or false\n", name, text.c_str());
        return false;
    }
    return true;
}

// Both limits are allowed values, and value is written only when the text passes; an absent
// parameter keeps the default.
bool readWhole(const Ros2Arguments& arguments, const char* name, int& value, int lowest, int highest) {
    const std::string text = arguments.parameter(name);
    if (text.empty()) return true;
    char* end = nullptr;
    const long read = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "80x" leaves end on the x and is
    // refused. A number too large for long comes back as the largest long, which the range check
    // turns down for a limit such as 100.
    if (*end != '\0' || read < lowest || read > highest) {
        std::fprintf(stderr, "depthview_ros2: %s '%s' is not a whole number from %d to %d\n", name, text.c_str(), lowest,
                     highest);
        return false;
    }
    value = static_cast<int>(read);
    return true;
}

}  // namespace

// The arguments and the environment are checked before a sensor is opened or DDS is started, so a
// bad command line ends with 2 without touching the device.
int main(int argc, char** argv) {
    Ros2Arguments arguments;
    std::string problem;
    if (!arguments.parse(argc, argv, problem)) {
        std::fprintf(stderr, "depthview_ros2: %s\nTry 'depthview_ros2 --help'.\n", problem.c_str());
        return 2;
    }
    if (arguments.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    int domain = 0;
    if (!Ros2Environment::domainId(domain, problem)) {
        std::fprintf(stderr, "depthview_ros2: %s\n", problem.c_str());
        return 2;
    }
    for (const auto& given : arguments.parameters) {
        bool known = false;
        for (const char* name : kParameters) known = known || given.first == name;
        // An unknown name is only warned about and the run goes on, while a bad value for a known
        // one ends it with 2.
        if (!known) {
            std::fprintf(stderr, "depthview_ros2: there is no parameter '%s'; it is ignored (see --help)\n",
                         given.first.c_str());
        }
    }
    DdsCamera::Settings settings;
    settings.domain = domain;
    settings.nodeNamespace = arguments.nodeNamespace;
    settings.nodeName = arguments.nodeName;
    settings.framePrefix = arguments.parameter("frame_prefix", "camera");
    bool depthRegistration = false;
    // The checks stop at the first bad value, so one message is printed even if several are wrong.
    if (!readSwitch(arguments, "depth_registration", depthRegistration) ||
        !readSwitch(arguments, "publish_points", settings.publishPoints) ||
        !readWhole(arguments, "jpeg_quality", settings.jpegQuality, 1, 100)) {
        return 2;
    }
    const std::string codec = arguments.parameter("compressed_depth_format");
    // Without the parameter, the codec that Settings starts with is kept.
    if (!codec.empty() && !CompressedImages::parseDepthCodec(codec, settings.depthCodec)) {
        std::fprintf(stderr, "depthview_ros2: compressed_depth_format '%s' is not png or rvl\n", codec.c_str());
        return 2;
    }
    const std::string& framePrefix = settings.framePrefix;
    // The prefix becomes the first part of the frame ids, such as camera_link, so it is checked
    // before anything is published under it.
    if (!isRosToken(framePrefix)) {
        std::fprintf(stderr, "depthview_ros2: frame_prefix '%s' is not a frame name (letters, digits and '_')\n",
                     framePrefix.c_str());
        return 2;
    }
    CameraRig::Mount mount;
    const std::string parentFrame = arguments.parameter("parent_frame");
    // Parsed only when given; otherwise mount keeps its default-constructed value.
    if (!arguments.parameter("mount").empty() && !CameraRig::Mount::parse(arguments.parameter("mount"), mount)) {
        std::fprintf(stderr, "depthview_ros2: mount '%s' is not six numbers (x y z yaw pitch roll)\n",
                     arguments.parameter("mount").c_str());
        return 2;
    }
    // Installed before the sensor is opened, so a signal that arrives during a slow opening is
    // remembered: the loop below then does not start and the program still ends with 0.
    std::signal(SIGINT, onQuit);
    std::signal(SIGTERM, onQuit);
    Ros2Environment::keepToThisMachineIfAsked();

    ofSetLogLevel(SensorCapture::logName, OF_LOG_NOTICE);
    const std::string recording = arguments.parameter("recording");
    // The capture as this node wants it; again, by the sensor's serial, after an unplug.
    const auto openCapture = [&](const DeviceChoice* choice) -> std::unique_ptr<SensorCapture> {
        // The capture's options are set before open(), while mirroring and registration are
        // settled on the opened source. A reopening after an unplug runs through the same steps,
        // so the new capture is set up like the first.
        auto capture = std::make_unique<SensorCapture>();
        capture->useTexture = false;  // no window, no GL
        capture->setDepthImages(false);  // the messages carry the samples, never the grey picture
        capture->setFrameSetsOnly(true);  // the node reads frame sets alone: one copy a frame
        if (choice != nullptr) capture->chooseDevice(*choice);
        if (!capture->open(!recording.empty() ? recording : arguments.parameter("config"))) return nullptr;  // it has said why
        // None of the outcomes stops the opening: a stream that stays mirrored is reported on
        // stderr and used as it is.
        switch (ImageMirroring::keepUnmirrored(*capture)) {
            case ImageMirroring::Outcome::NotMirrored: break;
            case ImageMirroring::Outcome::TurnedOff: std::printf("depthview_ros2: %s\n", ImageMirroring::kTurnedOff); break;
            case ImageMirroring::Outcome::StaysMirrored:
                std::fprintf(stderr, "depthview_ros2: %s\n", ImageMirroring::kStaysMirrored);
                break;
        }
        if (depthRegistration) {
            // A source that cannot register depth is still used, after a line on stderr.
            if (capture->supportsRegistration()) {
                capture->registerDepthToImage();
            } else {
                std::fprintf(stderr, "depthview_ros2: this source cannot register depth to colour; depth stays in its own "
                                     "camera's view\n");
            }
        }
        // Output to a pipe or a log file is buffered in blocks, so without the flush the notices
        // could appear long after the event.
        std::fflush(stdout);
        return capture;
    };
    const std::string device = arguments.parameter("device");
    const DeviceChoice asked = DeviceChoice::parse(device);
    // With no device named, a null choice is passed and chooseDevice is not called; the parsed
    // empty text is then left aside.
    std::unique_ptr<SensorCapture> capture = openCapture(device.empty() ? nullptr : &asked);
    if (!capture) return 1;
    // Reopening needs openCapture, which refers to locals of main by reference; they are declared
    // before recovery and so outlive it.
    SensorRecovery recovery("depthview_ros2", *capture, [&](const DeviceChoice& choice) { return openCapture(&choice); });

    DdsCamera camera(settings);
    // The constructor leaves a failure as text in problem(), so this has to be looked at before
    // the first publish call.
    if (!camera.problem().empty()) {
        std::fprintf(stderr, "depthview_ros2: %s\n", camera.problem().c_str());
        return 1;
    }
    bool reported = false;
    // Sent once, with the baseline of the first capture; reopening the sensor in the loop does not
    // repeat it.
    camera.publishTransforms(SensorBaseline::metres(*capture, reported), parentFrame, mount);
    std::printf("depthview_ros2: publishing under %s on ROS domain %d (%s)\n", arguments.nodeNamespace.c_str(), domain,
                !recording.empty() ? recording.c_str() : "the sensor");
    std::fflush(stdout);
    CameraStatus::Reading status;
    // The root namespace already ends in a slash: "/" and "cam" give "/cam: camera", while
    // "/robot" and "cam" give "/robot/cam: camera".
    status.name = arguments.nodeNamespace + (arguments.nodeNamespace == "/" ? "" : "/") + arguments.nodeName + ": camera";
    status.hardwareId = !recording.empty() ? recording : capture->getDeviceDescription().serial;
    // Starting from now puts the first status about a second into the run. The steady clock keeps
    // the interval right when the system time is changed.
    auto diagnosed = std::chrono::steady_clock::now();
    // The sequence number of the last frame set taken, with 0 for none yet from the current
    // capture.
    std::uint64_t had = 0;
    while (!quitRequested) {
        // A sensor that stays quiet is opened again (its new capture counts its sets anew).
        if (recovery.check(capture)) had = 0;
        // Stands before the test for a missing capture, so that status messages go on while the
        // sensor is away, with delivering false and both rates 0.
        if (std::chrono::steady_clock::now() - diagnosed >= std::chrono::seconds(1)) {
            diagnosed = std::chrono::steady_clock::now();
            status.delivering = capture && capture->isReady();
            status.depthRate = capture ? capture->getDepthFrameRate() : 0.0f;
            status.colourRate = capture ? capture->getRGBFrameRate() : 0.0f;
            camera.publishStatus(status);
        }
        if (!capture) {  // the sensor is away
            // Without the pause the loop would spin at full speed until the sensor returns; a
            // tenth of a second still lets a quit signal through promptly.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // Takes the frames as the viewer does, and with them the watch on each stream: a
        // sensor that stops sending (unplugged, stalled) is said, and so is its return.
        capture->update();
        // Bounded, so a quit signal is noticed within a tenth of a second.
        const std::shared_ptr<const FrameSet> frames = capture->waitForFrames(had, std::chrono::milliseconds(100));
        // No new set came within the wait; going round again gives recovery, the status and the
        // quit flag their turn.
        if (!frames) continue;
        // Counts the numbers skipped between two sets: after 10, a set numbered 14 adds 14 - 10 -
        // 1 = 3. The test for 0 keeps the first set after a start or a reopening from counting as
        // a gap.
        if (had != 0 && frames->sequence > had + 1) status.missedSets += frames->sequence - had - 1;
        ++status.frameSets;
        had = frames->sequence;
        camera.publish(*frames);
    }
    // Reached only through the quit flag. On return the locals go in reverse order, so the camera
    // is destroyed before the recovery and the capture.
    std::printf("depthview_ros2: %s\n", camera.counts().c_str());
    return 0;
}
