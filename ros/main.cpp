// depthview_ros: one sensor (or recording) as a ROS 1 depth camera node.
//   depthview_ros [__ns:=NAME] [_config:=CONFIG.xml | _recording:=FILE.oni] [_device:=SERIAL|INDEX]
//                 [_depth_registration:=true] [_publish_points:=false] [_frame_prefix:=camera]
//                 [--master-wait SECONDS]
// Exits 1 with one line when the master does not answer within the wait (10 s; a master
// that takes connections and never answers within 5 s more) or when ROS_HOSTNAME /
// ROS_IP are not this machine's; 0 after SIGINT or SIGTERM.
#include "CameraNode.h"
#include "MasterReach.h"
#include "RosNames.h"
#include "RosoutLog.h"
#include "NodeParameters.h"
#include "StartupDeadline.h"

#include <ofLog.h>

#include <ros/ros.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: depthview_ros [ROS remappings and _param:=value] [--master-wait SECONDS]\n"
    "Publishes a depth sensor (or a recording) as a ROS depth camera under the node's namespace.\n"
    "\n"
    "  _config:=CONFIG.xml     the OpenNI configuration (default: the shipped one beside the program)\n"
    "  _recording:=FILE.oni    play a recording instead of opening a sensor\n"
    "  _device:=SERIAL|INDEX   which sensor of several (depthview --list shows them)\n"
    "  _device_id:=#N|BUS@ADDRESS|SERIAL   the same, as the openni camera drivers name it\n"
    "  _depth_frame_id:=ID _rgb_frame_id:=ID   the optical frames' ids (default NAME_depth_optical_frame, ...)\n"
    "  _depth_camera_info_url:=URL _rgb_camera_info_url:=URL   a calibration (file:///path.yaml, package://...)\n"
    "                        for camera_info and the clouds, instead of the field of view's camera\n"
    "  _depth_registration:=true   depth in the colour camera's view, on camera/depth_registered/...\n"
    "  _publish_points:=false  no point clouds (they are built only while subscribed anyway)\n"
    "  _frame_prefix:=NAME     frame ids NAME_link, NAME_depth_optical_frame, ... (default camera)\n"
    "  _parent_frame:=room _mount:=\"X Y Z YAW PITCH ROLL\"   where NAME_link stands in a frame\n"
    "                          shared with other sensors (metres, radians; as static_transform_publisher)\n"
    "  _jpeg_quality:=80       the JPEG quality of camera/rgb/image_raw/compressed, 1 to 100\n"
    "  _compressed_depth_format:=png|rvl   compressedDepth's codec: PNG (default, read by every\n"
    "                          subscriber) or RVL (faster; ROS 1 Noetic's and ROS 2's plugin)\n"
    "  --master-wait S         how long to wait for the ROS master (default 10 s)\n";

// Set by SIGINT or SIGTERM. ros::start() (the first NodeHandle) forgets a shutdown
// requested before it, so the request is kept here and made again once the node is up.
// An atomic, not a volatile flag: the start-up watch reads it from its own thread (a
// lock-free atomic is as safe in a signal handler).
std::atomic<int> quitRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");

// Beyond the master wait, how long start-up's other calls to the master may take.
constexpr std::chrono::seconds kAnswerGrace{5};

void onQuit(int) {
    quitRequested = 1;
    ros::requestShutdown();
}

}  // namespace

namespace {

// Opens the source and publishes it until ROS shuts down; false when nothing was opened
// (the capture has said why).
bool publish(ros::NodeHandle& node, const CameraNode::Settings& settings, StartupDeadline& deadline) {
    CameraNode camera(node, settings);  // advertises its topics
    deadline.done();
    if (!camera.open()) return false;
    std::printf("depthview_ros: publishing %s under %s\n", camera.source().c_str(), node.getNamespace().c_str());
    std::fflush(stdout);
    ros::AsyncSpinner spinner(1);  // subscriber connections come and go meanwhile
    spinner.start();
    camera.run();
    spinner.stop();
    std::printf("depthview_ros: %s\n", camera.counts().c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<NodeParameters::Assignment> parameters = NodeParameters::takeFromCommandLine(argc, argv);
    const std::string nameProblem = RosNames::problem(argc, argv);
    if (!nameProblem.empty()) {
        std::fprintf(stderr, "depthview_ros: %s\n", nameProblem.c_str());
        return 2;
    }
    ros::init(argc, argv, "depthview", ros::init_options::NoSigintHandler);
    double masterWait = 10.0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--master-wait" && i + 1 < argc) {
            char* end = nullptr;
            masterWait = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(masterWait >= 0)) {
                std::fprintf(stderr, "depthview_ros: --master-wait needs a number of seconds, not '%s'\n", argv[i]);
                return 2;
            }
            continue;
        }
        std::fprintf(stderr, "depthview_ros: unknown argument '%s'\nTry 'depthview_ros --help'.\n", argv[i]);
        return 2;
    }
    std::signal(SIGINT, onQuit);
    std::signal(SIGTERM, onQuit);

    const std::string addressProblem = MasterReach::ownAddressProblem();
    if (!addressProblem.empty()) {
        std::fprintf(stderr, "depthview_ros: %s\n", addressProblem.c_str());
        return 1;
    }
    // Every call to the master in start-up, bounded: the wait below, the node's
    // registration and its parameters, and advertising its topics.
    char stuck[512];
    std::snprintf(stuck, sizeof stuck,
                  "depthview_ros: the ROS master at %s takes connections but has not answered within %g s (is roscore "
                  "stopped, or suspended with Ctrl+Z?); giving up",
                  ros::master::getURI().c_str(), masterWait + kAnswerGrace.count());
    StartupDeadline deadline(std::chrono::milliseconds(static_cast<long long>(masterWait * 1000)) + kAnswerGrace, stuck,
                             quitRequested);
    if (!MasterReach::waitForMaster(masterWait, [] { return quitRequested != 0; })) {
        if (quitRequested) return 0;  // asked to stop before anything was set up
        std::fprintf(stderr,
                     "depthview_ros: no ROS master answers at %s within %g s: start roscore there, or point "
                     "ROS_MASTER_URI at the computer that runs it\n",
                     ros::master::getURI().c_str(), masterWait);
        return 1;
    }

    if (quitRequested) return 0;
    ros::NodeHandle node;
    ros::NodeHandle own("~");
    if (quitRequested) ros::requestShutdown();  // made before ros::start(), which forgot it
    const RosoutLog rosout(node);  // the lines below on /rosout too
    NodeParameters::setOnServer(own, parameters);
    const CameraNode::Settings settings = NodeParameters::readSettings(own);

    ofSetLogLevel(SensorCapture::logName, OF_LOG_NOTICE);
    // A quit signal meanwhile (roscpp may have shut down already: what is advertised now
    // would be empty) ends it here.
    const bool published = quitRequested || !ros::ok() || publish(node, settings, deadline);
    // This run's command-line parameters leave the server with it, within a bound: the
    // master may have gone meanwhile.
    StartupDeadline ending(std::chrono::seconds(2), "depthview_ros: the ROS master did not answer; the parameters "
                           "this run set stay on it", quitRequested);
    NodeParameters::removeFromServer(own, parameters);
    ending.done();
    return published ? 0 : 1;
}
