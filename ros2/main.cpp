// depthview_ros2: one sensor (or recording) as a ROS 2 depth camera node, on DDS.
//   depthview_ros2 [--ros-args [-r __ns:=/NS] [-r __node:=NAME] [-p NAME:=VALUE]...]
// Exits 0 after SIGINT or SIGTERM; 1 when nothing could be opened or DDS refused; 2 for a
// bad command line or environment.
#include "DdsCamera.h"
#include "Ros2Arguments.h"

#include <DeviceChoice.h>
#include <SensorCapture.h>
#include <ofLog.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    "                            shared with other sensors (metres, radians)\n";

// The depth and colour cameras' distance when the sensor does not say (a Kinect's).
constexpr double kUsualBaselineMetres = 0.025;

volatile std::sig_atomic_t quitRequested = 0;
void onQuit(int) { quitRequested = 1; }

// ROS_DOMAIN_ID as ROS 2 takes it: 0 to 232 (the ports of higher ones overlap).
bool domainId(int& domain, std::string& problem) {
    const char* text = std::getenv("ROS_DOMAIN_ID");
    domain = 0;
    if (text == nullptr || *text == '\0') return true;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 232) {
        problem = std::string("ROS_DOMAIN_ID is '") + text + "', not a domain from 0 to 232";
        return false;
    }
    domain = static_cast<int>(value);
    return true;
}

// ROS_LOCALHOST_ONLY=1 (Humble) or ROS_AUTOMATIC_DISCOVERY_RANGE=LOCALHOST (Jazzy and
// later): DDS on the loopback interface only, unless CYCLONEDDS_URI says otherwise.
void keepToThisMachineIfAsked() {
    const char* only = std::getenv("ROS_LOCALHOST_ONLY");
    const char* range = std::getenv("ROS_AUTOMATIC_DISCOVERY_RANGE");
    const bool local = (only != nullptr && std::string(only) == "1") || (range != nullptr && std::string(range) == "LOCALHOST");
    if (!local) return;
    setenv("CYCLONEDDS_URI",
           "<CycloneDDS><Domain Id=\"any\"><General><Interfaces><NetworkInterface address=\"127.0.0.1\"/>"
           "</Interfaces></General></Domain></CycloneDDS>",
           0);
}

}  // namespace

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
    if (!domainId(domain, problem)) {
        std::fprintf(stderr, "depthview_ros2: %s\n", problem.c_str());
        return 2;
    }
    const std::string framePrefix = arguments.parameter("frame_prefix", "camera");
    if (!isRosToken(framePrefix)) {
        std::fprintf(stderr, "depthview_ros2: frame_prefix '%s' is not a frame name (letters, digits and '_')\n",
                     framePrefix.c_str());
        return 2;
    }
    CameraRig::Mount mount;
    const std::string parentFrame = arguments.parameter("parent_frame");
    if (!arguments.parameter("mount").empty() && !CameraRig::Mount::parse(arguments.parameter("mount"), mount)) {
        std::fprintf(stderr, "depthview_ros2: mount '%s' is not six numbers (x y z yaw pitch roll)\n",
                     arguments.parameter("mount").c_str());
        return 2;
    }
    std::signal(SIGINT, onQuit);
    std::signal(SIGTERM, onQuit);
    keepToThisMachineIfAsked();

    ofSetLogLevel(SensorCapture::logName, OF_LOG_NOTICE);
    SensorCapture capture;
    capture.useTexture = false;  // no window, no GL
    const std::string device = arguments.parameter("device");
    if (!device.empty()) capture.chooseDevice(DeviceChoice::parse(device));
    const std::string recording = arguments.parameter("recording");
    if (!capture.open(!recording.empty() ? recording : arguments.parameter("config"))) return 1;  // it has said why

    DdsCamera camera(domain, arguments.nodeNamespace, framePrefix);
    if (!camera.problem().empty()) {
        std::fprintf(stderr, "depthview_ros2: %s\n", camera.problem().c_str());
        return 1;
    }
    double baselineCm = 0;
    const bool told = capture.depthGenerator.IsValid() &&
                      capture.depthGenerator.GetRealProperty("DCRCDIS", baselineCm) == XN_STATUS_OK && baselineCm > 0;
    camera.publishTransforms(told ? baselineCm / 100.0 : kUsualBaselineMetres, parentFrame, mount);
    std::printf("depthview_ros2: publishing under %s on ROS domain %d (%s)\n", arguments.nodeNamespace.c_str(), domain,
                !recording.empty() ? recording.c_str() : "the sensor");
    std::fflush(stdout);
    std::uint64_t had = 0;
    while (!quitRequested) {
        // Bounded, so a quit signal is noticed within a tenth of a second.
        const std::shared_ptr<const FrameSet> frames = capture.waitForFrames(had, std::chrono::milliseconds(100));
        if (!frames) continue;
        had = frames->sequence;
        camera.publish(*frames);
    }
    std::printf("depthview_ros2: %s\n", camera.counts().c_str());
    return 0;
}
