// depthview_ros against a real roscore on a private port (with its own ROS_HOME), checked
// by a roscpp subscriber in this process: every topic's type and encoding, the exact
// samples of a frame-numbered recording, raw and through compressedDepth, the camera's
// K, frame ids and static transforms, stamps in step with the recording, the rate, no
// message built for a topic nobody subscribes to; two nodes standing for two Pis in one
// rosbag; and a node without a master.
#include "ChildProcess.h"
#include "CompressedDepth.h"
#include "Fixtures.h"
#include "RecordingRecords.h"

#include <ros/ros.h>
#include <rosgraph_msgs/Log.h>
#include <diagnostic_msgs/DiagnosticArray.h>
#include <sensor_msgs/CameraInfo.h>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <sensor_msgs/PointCloud2.h>
#include <tf2_msgs/TFMessage.h>

#include <XnCppWrapper.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Where Debian's python3-rosbag keeps the program `rosbag record` runs.
constexpr const char* kRosbagRecorder = "/usr/lib/rosbag/record";

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned short freePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// A program run with its output in files, in a process group of its own (roscore starts
// children), stopped with a signal.
struct Process {
    pid_t pid = -1;
    std::string out, err;
    Process(const std::vector<std::string>& command, const std::string& name,
            const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        out = Fixtures::dataPath(name + ".out");
        err = Fixtures::dataPath(name + ".err");
        ChildLaunch launch;
        launch.command = command;
        launch.environment = environment;
        launch.standardOutput = out;
        launch.standardError = err;
        launch.deathSignal = SIGTERM;  // ended with the test, should the test die before it stops them
        launch.ownProcessGroup = true;
        pid = startChild(launch);
    }
    // The exit status, or -1 when it did not end within `limit` (it is killed then).
    int wait(std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (pid > 0 && Clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        return -1;
    }
    // False once it has ended (it is reaped then).
    bool running() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
        return pid > 0;
    }
    int stop(int signal = SIGTERM, std::chrono::seconds limit = std::chrono::seconds(10)) {
        if (pid <= 0) return -1;
        kill(-pid, signal);
        return wait(limit);
    }
    ~Process() { stop(SIGKILL, std::chrono::seconds(5)); }
    std::string console() const { return readText(out) + readText(err); }
};

// One roscore for this test process, on a free port with its own ROS_HOME; this process
// joins it as a subscriber node.
struct Master {
    std::string uri;
    std::unique_ptr<Process> core;
    std::unique_ptr<ros::AsyncSpinner> spinner;
    bool ours = false;
    Master() {
        const std::string home = Fixtures::dataPath("ros-home");
        mkdir(home.c_str(), 0755);
        setenv("ROS_HOME", home.c_str(), 1);
        setenv("ROS_HOSTNAME", "127.0.0.1", 1);
        unsetenv("ROS_IP");
        unsetenv("ROS_NAMESPACE");
        // A free port may be taken again before roscore binds it (by another test's master
        // or node): roscore then says so and ends, and the next port is tried.
        bool started = false;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) started = startedCore();
        // Without a master, joining would retry its registration for ever: each test
        // fails at once instead, with roscore's output.
        if (!started) return;
        setenv("ROS_MASTER_URI", uri.c_str(), 1);
        int argc = 1;
        char name[] = "depthview_ros_test";
        char* argv[] = {name, nullptr};
        ros::init(argc, argv, "depthview_ros_test", ros::init_options::AnonymousName | ros::init_options::NoSigintHandler);
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (!ros::master::check() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ours = answeredByOurCore();
        spinner = std::make_unique<ros::AsyncSpinner>(2);
        spinner->start();
    }
    // True once roscore on a fresh port says its core is up; false when it ended first.
    // Under emulation roscore gives its master ten seconds to start (a fixed limit in
    // roslaunch), which an emulated Python does not meet: there the master runs alone,
    // as roscore would run it, and is up once it takes connections.
    bool startedCore() {
        const unsigned short port = freePort();
        uri = "http://127.0.0.1:" + std::to_string(port);
        const bool emulated = std::getenv("DEPTHVIEW_EMULATED") != nullptr;
        // Unbuffered: Debian 13's roscore otherwise holds its lines back for a minute and more.
        const std::vector<std::pair<std::string, std::string>> unbuffered{{"PYTHONUNBUFFERED", "1"}};
        core = emulated ? std::make_unique<Process>(std::vector<std::string>{"rosmaster", "--core", "-p", std::to_string(port)},
                                                    "roscore", unbuffered)
                        : std::make_unique<Process>(std::vector<std::string>{"roscore", "-p", std::to_string(port)}, "roscore",
                                                    unbuffered);
        const auto end = Clock::now() + std::chrono::seconds(emulated ? 300 : 60);
        while (core->running() && Clock::now() < end) {
            if (emulated ? takesConnections(port) : readText(core->out).find("started core service") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        core->stop(SIGINT, std::chrono::seconds(20));
        return false;
    }
    static bool takesConnections(unsigned short port) {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        return connected;
    }
    // Whether the master answering is the one our roscore started (its child), not a
    // process of another test that took the port meanwhile.
    bool answeredByOurCore() {
        XmlRpc::XmlRpcValue request, response, payload;
        request[0] = ros::this_node::getName();
        if (!ros::master::execute("getPid", request, response, payload, false)) return false;
        std::ifstream stat("/proc/" + std::to_string(static_cast<int>(payload)) + "/stat");
        std::string pid, command, state;
        long parent = -1;
        stat >> pid >> command >> state >> parent;
        if (pid.empty()) return false;
        const bool masterIsTheCore = std::stol(pid) == core->pid;  // started alone
        return core->running() && (masterIsTheCore || parent == core->pid);
    }
    // Our own roscore, up, and the master on its port.
    bool up() const { return ours && core && core->running() && ros::master::check(); }
    // roscore (roslaunch) takes its master and rosout down on SIGINT; they run in
    // process groups of their own, so a kill of its group would leave them behind.
    ~Master() {
        if (spinner) {
            spinner->stop();
            ros::shutdown();
        }
        if (core) core->stop(SIGINT, std::chrono::seconds(20));
    }
};

Master& master() {
    static Master shared;
    return shared;
}

// Frame n (1-based) of this recording: depth 1000 + 10 n + (x mod 7) mm, colour (n, x mod
// 256, y mod 256).
constexpr int kFrames = 90;
std::string numberedRecording() {
    static const std::string path = Fixtures::writeFrameNumberedRecording("ros-numbered.oni", kFrames);
    return path;
}

int depthFrameNumber(const std::vector<std::uint16_t>& depth) { return CompressedDepth::frameNumber(depth); }

std::vector<std::uint16_t> samples(const sensor_msgs::Image& image) {
    std::vector<std::uint16_t> out(image.data.size() / 2);
    std::memcpy(out.data(), image.data.data(), out.size() * 2);
    return out;
}

std::vector<std::uint16_t> decodeCompressedDepth(const sensor_msgs::CompressedImage& message) {
    return CompressedDepth::decode(message.format, message.data.data(), message.data.size());
}

// Keeps what arrives on a topic.
template <class Message>
struct Received {
    std::mutex mutex;
    std::vector<Message> messages;
    ros::Subscriber subscriber;
    Received(ros::NodeHandle& node, const std::string& topic) {
        const boost::function<void(const boost::shared_ptr<const Message>&)> keep =
            [this](const boost::shared_ptr<const Message>& m) {
                std::lock_guard<std::mutex> guard(mutex);
                messages.push_back(*m);
            };
        subscriber = node.subscribe<Message>(topic, 50, keep);
    }
    std::size_t count() {
        std::lock_guard<std::mutex> guard(mutex);
        return messages.size();
    }
    std::vector<Message> all() {
        std::lock_guard<std::mutex> guard(mutex);
        return messages;
    }
};

// Waits, boundedly, until `done` holds.
template <class Done>
bool within(std::chrono::seconds limit, Done done) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

std::unique_ptr<Process> startNode(const std::string& ns, const std::vector<std::string>& parameters,
                                   const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    std::vector<std::string> command = {DEPTHVIEW_ROS_EXECUTABLE, "__ns:=" + ns};
    command.insert(command.end(), parameters.begin(), parameters.end());
    return std::make_unique<Process>(command, "node-" + ns, environment);
}

// The count the node printed for `topic` when it stopped; -1 when absent.
long long builtCount(const std::string& console, const std::string& topic) {
    const std::size_t at = console.find(" " + topic + " ");
    if (at == std::string::npos) return -1;
    return std::atoll(console.c_str() + at + topic.size() + 2);
}

// Every transform received, by the frame it places.
std::map<std::string, geometry_msgs::TransformStamped> transformsByChild(const std::vector<tf2_msgs::TFMessage>& messages) {
    std::map<std::string, geometry_msgs::TransformStamped> byChild;
    for (const auto& message : messages) {
        for (const auto& t : message.transforms) byChild[t.child_frame_id] = t;
    }
    return byChild;
}

XnFieldOfView recordingFieldOfView(const std::string& recording) {
    xn::Context context;
    context.Init();
    xn::Player player;
    context.OpenFileRecording(recording.c_str(), player);
    xn::DepthGenerator depth;
    context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth);
    XnFieldOfView view{0, 0};
    depth.GetFieldOfView(view);
    context.Release();
    return view;
}

class RosNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v roscore > /dev/null 2>&1 && command -v rosbag > /dev/null 2>&1") != 0 ||
            access(kRosbagRecorder, X_OK) != 0) {
            GTEST_SKIP() << "needs roscore and rosbag (scripts/install-deps.sh --tests)";
        }
        ASSERT_TRUE(master().up()) << master().core->console();
        subscriberNode = std::make_unique<ros::NodeHandle>();
    }
    std::unique_ptr<ros::NodeHandle> subscriberNode;  // after ros::init, which the master's set-up does
};

TEST_F(RosNodeTest, PublishesTheRecordingAsADepthCamera) {
    Received<sensor_msgs::Image> depth(*subscriberNode, "/lab/camera/depth/image_raw"), colour(*subscriberNode, "/lab/camera/rgb/image_raw");
    Received<sensor_msgs::CameraInfo> depthInfo(*subscriberNode, "/lab/camera/depth/camera_info"),
        colourInfo(*subscriberNode, "/lab/camera/rgb/camera_info");
    Received<sensor_msgs::CompressedImage> compressedDepth(*subscriberNode, "/lab/camera/depth/image_raw/compressedDepth"),
        compressedColour(*subscriberNode, "/lab/camera/rgb/image_raw/compressed");
    Received<sensor_msgs::PointCloud2> points(*subscriberNode, "/lab/camera/depth/points");
    Received<tf2_msgs::TFMessage> transforms(*subscriberNode, "/tf_static");
    auto node = startNode("lab", {"_recording:=" + numberedRecording()});
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return depth.count() >= 60 && colour.count() >= 30; }))
        << node->console();
    ASSERT_TRUE(within(std::chrono::seconds(10), [&] {
        return compressedDepth.count() >= 5 && compressedColour.count() >= 5 && points.count() >= 5 &&
               transforms.count() >= 1 && depthInfo.count() >= 5 && colourInfo.count() >= 5;
    }));
    const auto rateStart = Clock::now();
    const std::size_t before = depth.count();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double rate = (depth.count() - before) / std::chrono::duration<double>(Clock::now() - rateStart).count();
    EXPECT_EQ(node->stop(SIGINT), 0) << node->console();

    // Depth: 16UC1 millimetres, each message exactly one frame of the recording.
    const std::vector<sensor_msgs::Image> depths = depth.all();
    for (const sensor_msgs::Image& image : depths) {
        ASSERT_EQ(image.encoding, "16UC1");
        ASSERT_EQ(image.width, 320u);
        ASSERT_EQ(image.height, 240u);
        ASSERT_EQ(image.step, 640u);
        ASSERT_EQ(image.header.frame_id, "camera_depth_optical_frame");
        ASSERT_GE(depthFrameNumber(samples(image)), 1) << "samples of one frame";
    }
    // Stamps rise as the recording's timestamps do (a 30 fps recording: 1/30 s a frame),
    // except where the recording starts over, or where the node fixed its offset again
    // (playback that fell behind the clock, or came faster after a late first frame, on a
    // busy machine). Stamps never go back.
    int inStep = 0, steps = 0, earlier = 0;  // earlier: not after the one before
    for (std::size_t i = 1; i < depths.size(); ++i) {
        const int frames = depthFrameNumber(samples(depths[i])) - depthFrameNumber(samples(depths[i - 1]));
        if (frames <= 0) continue;  // looped
        ++steps;
        const double seconds = (depths[i].header.stamp - depths[i - 1].header.stamp).toSec();
        inStep += std::fabs(seconds - frames / 30.0) < 0.002;
        earlier += seconds <= 0;
    }
    EXPECT_GE(steps, 40);
    EXPECT_GE(inStep, steps / 2) << "stamps follow the device's timestamps";
    EXPECT_EQ(earlier, 0) << "each stamp after the last";
    // Paced by the recording, never faster than its 30 a second; how much slower depends on
    // how busy the machine is (a sanitizer build beside other work came to 9.999), so
    // only the upper bound is a fault. That frames keep coming is checked above.
    EXPECT_LT(rate, 40.0) << "at most the recording's 30 a second";

    // Colour: rgb8, the frame number in red, x and y in green and blue.
    for (const sensor_msgs::Image& image : colour.all()) {
        ASSERT_EQ(image.encoding, "rgb8");
        ASSERT_EQ(image.step, 960u);
        ASSERT_EQ(image.header.frame_id, "camera_rgb_optical_frame");
        const std::size_t pixel = 3 * (200 * 320 + 100);
        ASSERT_EQ(image.data[pixel + 1], 100);
        ASSERT_EQ(image.data[pixel + 2], 200);
        ASSERT_GE(image.data[pixel], 1);
    }

    // compressedDepth decodes, as the standard plugin decodes it, to exactly a frame's samples.
    for (const sensor_msgs::CompressedImage& message : compressedDepth.all()) {
        ASSERT_EQ(message.format.rfind("16UC1; compressedDepth", 0), 0u) << message.format;
        ASSERT_GE(depthFrameNumber(decodeCompressedDepth(message)), 1);
    }
    for (const sensor_msgs::CompressedImage& message : compressedColour.all()) {
        ASSERT_EQ(message.format, "rgb8; jpeg compressed bgr8");
        ASSERT_GT(message.data.size(), 4u);
        ASSERT_EQ(message.data[0], 0xFF);  // a JPEG file: SOI
        ASSERT_EQ(message.data[1], 0xD8);
    }

    // The camera: K from the recorded field of view.
    const XnFieldOfView view = recordingFieldOfView(numberedRecording());
    const sensor_msgs::CameraInfo info = depthInfo.all().front();
    EXPECT_NEAR(info.K[0], 160.0 / std::tan(view.fHFOV / 2), 1e-6);
    EXPECT_NEAR(info.K[4], 120.0 / std::tan(view.fVFOV / 2), 1e-6);
    EXPECT_DOUBLE_EQ(info.K[2], 159.5);
    EXPECT_DOUBLE_EQ(info.K[5], 119.5);
    EXPECT_EQ(info.distortion_model, "plumb_bob");
    EXPECT_EQ(colourInfo.all().front().header.frame_id, "camera_rgb_optical_frame");

    // Points: x y z float32, organised; the pixel at (0, 0) of frame n is 1000 + 10 n mm
    // away (whichever frame's cloud came first: on a slow machine it may be frame 1's).
    const sensor_msgs::PointCloud2 cloud = points.all().front();
    ASSERT_EQ(cloud.fields.size(), 3u);
    EXPECT_EQ(cloud.fields[2].name, "z");
    EXPECT_EQ(cloud.width, 320u);
    EXPECT_EQ(cloud.height, 240u);
    float z = 0;
    std::memcpy(&z, cloud.data.data() + 8, 4);
    const long millimetres = std::lround(z * 1000.0f);
    EXPECT_TRUE(millimetres % 10 == 0 && millimetres >= 1010 && millimetres <= 1000 + 10 * kFrames) << z;
    // Each point lies on its pixel's ray through the camera camera_info gives.
    for (const auto& pixel : {std::pair<int, int>{0, 0}, {319, 0}, {160, 120}, {37, 211}, {319, 239}}) {
        float xyz[3];
        std::memcpy(xyz, cloud.data.data() + cloud.row_step * pixel.second + cloud.point_step * pixel.first, sizeof xyz);
        SCOPED_TRACE(std::to_string(pixel.first) + ", " + std::to_string(pixel.second));
        EXPECT_NEAR(xyz[0], (pixel.first - info.K[2]) * xyz[2] / info.K[0], 1e-6);
        EXPECT_NEAR(xyz[1], (pixel.second - info.K[5]) * xyz[2] / info.K[4], 1e-6);
    }

    // The static transforms: link -> depth -> depth optical, link -> rgb (25 mm) -> rgb optical.
    std::map<std::string, geometry_msgs::TransformStamped> byChild = transformsByChild(transforms.all());
    ASSERT_EQ(byChild.count("camera_depth_optical_frame"), 1u);
    EXPECT_EQ(byChild["camera_depth_frame"].header.frame_id, "camera_link");
    EXPECT_EQ(byChild["camera_depth_optical_frame"].header.frame_id, "camera_depth_frame");
    EXPECT_EQ(byChild["camera_rgb_frame"].header.frame_id, "camera_link");
    EXPECT_NEAR(std::fabs(byChild["camera_rgb_frame"].transform.translation.y), 0.025, 1e-9);
    EXPECT_DOUBLE_EQ(byChild["camera_rgb_optical_frame"].transform.rotation.w, 0.5);
}

// Only the topic someone subscribes to has messages built; the rest, points too, none.
// A quit signal at any moment of start-up ends the node, in order: before the master is
// reached, while the node comes up (ros::start() forgets a shutdown asked for before
// it), while the recording opens, and once it publishes. Moments from a fixed seed.
TEST_F(RosNodeTest, AQuitSignalAtAnyMomentOfStartUpEndsIt) {
    std::mt19937 random(20261226u);
    std::uniform_int_distribution<int> moment(0, 1500);
    const std::string recording = numberedRecording();
    for (int i = 0; i < 24; ++i) {
        const int ms = i == 0 ? 0 : moment(random);
        SCOPED_TRACE("SIGINT " + std::to_string(ms) + " ms after the start");
        auto node = startNode("startup" + std::to_string(i), {"_recording:=" + recording});
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        const int status = node->stop(SIGINT, std::chrono::seconds(15));
        // 130: the signal came before the node took it over, and ended it at once.
        EXPECT_TRUE(status == 0 || status == 128 + SIGINT) << "status " << status << "\n" << node->console();
    }
}

// Damage inside a recording's records (a field of view cut to one byte; an Im8z colour
// frame of nothing but long runs, which OpenNI's decoder writes past its frame with): the
// node does not crash; it says why in one line and exits 1.
TEST_F(RosNodeTest, ADamagedRecordingEndsTheNodeWithOneLine) {
    namespace oni = depthview::RecordingRecords;
    const auto recordsOf = [](const std::string& path) {
        std::vector<oni::Record> records;
        oni::Reader reader(path);
        oni::Record record;
        while (reader.next(record)) records.push_back(record);
        return records;
    };
    const auto put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    std::vector<std::string> damaged;
    {
        std::string bytes = readText(numberedRecording());
        for (const oni::Record& r : recordsOf(numberedRecording())) {
            std::size_t valueAt = 0;
            if (r.type != oni::GeneralProperty || oni::propertyName(r, valueAt) != "xnFOV") continue;
            put32(bytes, r.position + 12, oni::kRecordHeaderSize + 1);
            put32(bytes, r.position + 16, static_cast<std::uint32_t>(r.payloadSize + r.fields.size() - 1));
        }
        damaged.push_back(Fixtures::writeFile("ros-fov-cut.oni", bytes));
    }
    {
        RecordingSpec spec;
        spec.frameCount = 4;
        spec.imageCodec = XN_CODEC_8Z;
        const std::string im8z = Fixtures::writeRecording("ros-im8z.oni", spec);
        std::string bytes = readText(im8z);
        const auto records = recordsOf(im8z);
        std::uint32_t depthNode = 0;
        for (const oni::Record& r : records) {
            if (r.type == oni::NodeAdded && depthNode == 0) depthNode = r.nodeId;
        }
        for (const oni::Record& r : records) {
            if (r.type != oni::NewData || r.nodeId == depthNode) continue;
            std::memset(&bytes[r.position + r.fieldsSize + 1], 0xEF, r.payloadSize - 1);
            break;
        }
        damaged.push_back(Fixtures::writeFile("ros-im8z-runs.oni", bytes));
    }
    int index = 0;
    for (const std::string& path : damaged) {
        SCOPED_TRACE(path);
        auto node = startNode("damaged" + std::to_string(index++), {"_recording:=" + path});
        EXPECT_EQ(node->wait(std::chrono::seconds(30)), 1) << node->console();
        const std::string console = node->console();
        std::size_t warnings = 0;
        for (std::size_t at = console.find("[OpenNIGrabber:warning] "); at != std::string::npos;
             at = console.find("[OpenNIGrabber:warning] ", at + 1)) {
            ++warnings;
        }
        EXPECT_EQ(warnings, 1u) << console;
        EXPECT_NE(console.find("is damaged: "), std::string::npos) << console;
    }
}

TEST_F(RosNodeTest, BuildsNothingForTopicsWithoutSubscribers) {
    Received<sensor_msgs::Image> depth(*subscriberNode, "/quiet/camera/depth/image_raw");
    auto node = startNode("quiet", {"_recording:=" + numberedRecording()});
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return depth.count() >= 30; })) << node->console();
    EXPECT_EQ(node->stop(), 0);
    const std::string console = node->console();
    EXPECT_GE(builtCount(console, "camera/depth/image_raw"), 30) << console;
    for (const char* topic : {"camera/depth/camera_info", "camera/depth/image_raw/compressedDepth", "camera/depth/points",
                              "camera/rgb/image_raw", "camera/rgb/camera_info", "camera/rgb/image_raw/compressed",
                              "camera/depth_registered/image_raw", "camera/depth_registered/points"}) {
        EXPECT_EQ(builtCount(console, topic), 0) << topic << "\n" << console;
    }
}

// A parameter that cannot mean what it says is named, and its default used; the node runs.
TEST_F(RosNodeTest, ParametersItCannotTakeAreNamedAndLeftAtTheirDefaults) {
    Received<sensor_msgs::Image> depth(*subscriberNode, "/odd/camera/depth/image_raw");
    // What rqt_console shows: the master's rosout node gathers /rosout into /rosout_agg.
    Received<rosgraph_msgs::Log> rosout(*subscriberNode, "/rosout_agg");
    auto node = startNode("odd", {"_recording:=" + numberedRecording(), "_depth_registration:=yes",
                                  "_jpeg_quality:=300", "_mount:=1 2", "_publish_points:=0",
                                  "_compressed_depth_format:=zip", "_frame_prefix:=bad name/with space",
                                  "_depth_mode:=2", "_rgb_frame_id:=/my_rgb", "_depth_frame_id:=bad frame"});
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return depth.count() >= 3; })) << node->console();
    EXPECT_EQ(node->stop(), 0);
    const std::string console = node->console();
    for (const char* line : {"the parameter /odd/depthview/depth_registration is not true or false; its default is used",
                             "the parameter /odd/depthview/jpeg_quality is not a whole number from 1 to 100",
                             "the parameter /odd/depthview/mount is not six numbers",
                             "the parameter /odd/depthview/mount places the sensor in ~parent_frame, which is not given",
                             "the parameter /odd/depthview/compressed_depth_format is not png or rvl; its default is used",
                             "the parameter /odd/depthview/frame_prefix is not a frame name",
                             "the parameter /odd/depthview/depth_mode is not one depthview_ros takes; it is ignored",
                             "the parameter /odd/depthview/depth_frame_id is not a frame id"}) {
        EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
    }
    EXPECT_EQ(console.find("publish_points"), std::string::npos) << "0 is a switch's off\n" << console;
    // The warnings on /rosout too, from the node, at WARN (the test's subscriber stopped
    // the node only after the frames, long after start-up's lines went out).
    bool onRosout = false;
    for (const rosgraph_msgs::Log& line : rosout.all()) {
        onRosout = onRosout || (line.name == "/odd/depthview" && line.level == rosgraph_msgs::Log::WARN &&
                                line.msg.find("the parameter /odd/depthview/jpeg_quality is not") != std::string::npos);
    }
    EXPECT_TRUE(onRosout) << rosout.count() << " lines on /rosout_agg";
}

// A sensor that stops sending while the node publishes (the virtual sensor's cable pulled,
// by its file) is said, on /rosout too, and so is its return, after which frames come.
// A sensor unplugged as a real one is (its nodes never send again, and while it is away
// OpenNI finds no device): the node closes it after a few quiet seconds, tries to open it
// by its serial until it is back, and publishes again.
TEST_F(RosNodeTest, AnUnpluggedSensorIsOpenedAgainByItsSerialOnceItIsBack) {
    Received<sensor_msgs::Image> depth(*subscriberNode, "/replugged/camera/depth/image_raw");
    const std::string unplugged = Fixtures::dataPath("ros-unplugged-for-good");
    std::remove(unplugged.c_str());
    auto node = startNode("replugged", {"_config:=" + std::string(DEPTHVIEW_SENSOR_CONFIG)},
                          {{"OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_INSTALL_PATH},
                           {"DEPTHVIEW_VIRTUAL_SENSOR_UNPLUGGED_WHILE", unplugged},
                           {"DEPTHVIEW_VIRTUAL_SENSOR_UNPLUG_ENDS_NODES", "1"}});
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return depth.count() >= 3; })) << node->console();
    std::ofstream(unplugged) << "pulled\n";
    EXPECT_TRUE(within(std::chrono::seconds(30), [&] {
        return node->console().find("the sensor VS0001 cannot be opened yet; trying again every 5 s") != std::string::npos;
    })) << node->console();
    const std::size_t before = depth.count();
    std::remove(unplugged.c_str());
    EXPECT_TRUE(within(std::chrono::seconds(30), [&] {
        return node->console().find("the sensor VS0001 is open again") != std::string::npos && depth.count() > before + 3;
    })) << node->console();
    EXPECT_NE(node->console().find("the sensor VS0001 has sent nothing for 5 s; it is closed and opened again by its serial"),
              std::string::npos)
        << node->console();
    EXPECT_EQ(node->stop(), 0);
}

TEST_F(RosNodeTest, ASensorThatStopsSendingIsSaidAndSoIsItsReturn) {
    Received<sensor_msgs::Image> depth(*subscriberNode, "/pulled/camera/depth/image_raw");
    Received<rosgraph_msgs::Log> rosout(*subscriberNode, "/rosout_agg");
    Received<diagnostic_msgs::DiagnosticArray> diagnostics(*subscriberNode, "/diagnostics");
    // The node's newest status on /diagnostics (sent once a second), if it is `level`.
    const auto newestStatus = [&](std::uint8_t level, diagnostic_msgs::DiagnosticStatus& found) {
        const std::vector<diagnostic_msgs::DiagnosticArray> all = diagnostics.all();
        for (auto array = all.rbegin(); array != all.rend(); ++array) {
            for (const diagnostic_msgs::DiagnosticStatus& status : array->status) {
                if (status.name != "/pulled/depthview: camera") continue;
                found = status;
                return status.level == level;
            }
        }
        return false;
    };
    const std::string unplugged = Fixtures::dataPath("ros-unplugged");
    std::remove(unplugged.c_str());
    auto node = startNode("pulled", {"_config:=" + std::string(DEPTHVIEW_SENSOR_CONFIG)},
                          {{"OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_INSTALL_PATH},
                           {"DEPTHVIEW_VIRTUAL_SENSOR_UNPLUGGED_WHILE", unplugged}});
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return depth.count() >= 3; })) << node->console();
    std::ofstream(unplugged) << "pulled\n";
    EXPECT_TRUE(within(std::chrono::seconds(20), [&] {
        return node->console().find("no new depth frame for 2 s") != std::string::npos;
    })) << node->console();
    diagnostic_msgs::DiagnosticStatus status;
    EXPECT_TRUE(within(std::chrono::seconds(20), [&] { return newestStatus(diagnostic_msgs::DiagnosticStatus::WARN, status); }))
        << diagnostics.count() << " arrays on /diagnostics";
    EXPECT_EQ(status.message, "the sensor sends no new frames");
    std::remove(unplugged.c_str());
    const std::size_t before = depth.count();
    // (Quiet for long, the sensor was opened again meanwhile: that says it instead.)
    EXPECT_TRUE(within(std::chrono::seconds(20), [&] {
        const std::string said = node->console();
        return (said.find("depth frames come again") != std::string::npos ||
                said.find("the sensor VS0001 is open again") != std::string::npos) &&
               depth.count() > before + 3;
    })) << node->console();
    // OK again, with the rates and the stamps' offset and drift.
    EXPECT_TRUE(within(std::chrono::seconds(20), [&] {
        if (!newestStatus(diagnostic_msgs::DiagnosticStatus::OK, status)) return false;
        for (const diagnostic_msgs::KeyValue& pair : status.values) {
            if (pair.key == "depth rate (Hz)") return std::atof(pair.value.c_str()) > 10.0;
        }
        return false;
    })) << diagnostics.count() << " arrays on /diagnostics";
    EXPECT_EQ(node->stop(), 0);
    EXPECT_EQ(status.hardware_id, "VS0001");
    std::map<std::string, std::string> values;
    for (const diagnostic_msgs::KeyValue& pair : status.values) values[pair.key] = pair.value;
    for (const char* key : {"depth rate (Hz)", "colour rate (Hz)", "frame sets", "frame sets missed", "stamp offset (s)",
                            "device clock drift (ppm)", "stamp offset taken afresh"}) {
        EXPECT_EQ(values.count(key), 1u) << key;
    }
    bool onRosout = false;
    for (const rosgraph_msgs::Log& line : rosout.all()) {
        onRosout = onRosout || (line.level == rosgraph_msgs::Log::WARN &&
                                line.msg.find("no new depth frame for 2 s") != std::string::npos);
    }
    EXPECT_TRUE(onRosout) << rosout.count() << " lines on /rosout_agg";
}

// A calibration given as the openni drivers take it (depth_camera_info_url): camera_info
// carries it as written, distortion and all, and the clouds lie on its rays; one for
// another size, or a URL that cannot be read, is said and the field of view's camera stays.
TEST_F(RosNodeTest, ACalibrationFileGoesIntoCameraInfoAndThePoints) {
    const std::string calibration = Fixtures::writeFile("ros-depth-calibration.yaml",
        "image_width: 320\nimage_height: 240\ncamera_name: depth\n"
        "camera_matrix:\n  rows: 3\n  cols: 3\n  data: [300.5, 0, 158.25, 0, 302.75, 121.5, 0, 0, 1]\n"
        "distortion_model: plumb_bob\n"
        "distortion_coefficients:\n  rows: 1\n  cols: 5\n  data: [0.125, -0.25, 0.001, 0.002, 0]\n"
        "rectification_matrix:\n  rows: 3\n  cols: 3\n  data: [1, 0, 0, 0, 1, 0, 0, 0, 1]\n"
        "projection_matrix:\n  rows: 3\n  cols: 4\n  data: [300.5, 0, 158.25, 0, 0, 302.75, 121.5, 0, 0, 0, 1, 0]\n");
    const std::string wrongSize = Fixtures::writeFile("ros-rgb-calibration.yaml",
        "image_width: 640\nimage_height: 480\ncamera_name: rgb\n"
        "camera_matrix:\n  rows: 3\n  cols: 3\n  data: [500, 0, 320, 0, 500, 240, 0, 0, 1]\n"
        "distortion_model: plumb_bob\ndistortion_coefficients:\n  rows: 1\n  cols: 5\n  data: [0, 0, 0, 0, 0]\n"
        "rectification_matrix:\n  rows: 3\n  cols: 3\n  data: [1, 0, 0, 0, 1, 0, 0, 0, 1]\n"
        "projection_matrix:\n  rows: 3\n  cols: 4\n  data: [500, 0, 320, 0, 0, 500, 240, 0, 0, 0, 1, 0]\n");
    Received<sensor_msgs::CameraInfo> depthInfo(*subscriberNode, "/calibrated/camera/depth/camera_info"),
        colourInfo(*subscriberNode, "/calibrated/camera/rgb/camera_info");
    Received<sensor_msgs::PointCloud2> points(*subscriberNode, "/calibrated/camera/depth/points");
    auto node = startNode("calibrated", {"_recording:=" + numberedRecording(), "_depth_camera_info_url:=file://" + calibration,
                                         "_rgb_camera_info_url:=file://" + wrongSize});
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
        return depthInfo.count() >= 1 && colourInfo.count() >= 1 && points.count() >= 1;
    })) << node->console();
    EXPECT_EQ(node->stop(), 0);
    const sensor_msgs::CameraInfo info = depthInfo.all().front();
    const double k[] = {300.5, 0, 158.25, 0, 302.75, 121.5, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(info.K[i], k[i]) << i;
    EXPECT_EQ(info.D, (std::vector<double>{0.125, -0.25, 0.001, 0.002, 0}));
    EXPECT_EQ(info.header.frame_id, "camera_depth_optical_frame");
    const sensor_msgs::PointCloud2 cloud = points.all().front();
    for (const auto& pixel : {std::pair<int, int>{0, 0}, {319, 239}, {37, 211}}) {
        float xyz[3];
        std::memcpy(xyz, cloud.data.data() + cloud.row_step * pixel.second + cloud.point_step * pixel.first, sizeof xyz);
        EXPECT_NEAR(xyz[0], (pixel.first - 158.25) * xyz[2] / 300.5, 1e-6) << pixel.first << ", " << pixel.second;
        EXPECT_NEAR(xyz[1], (pixel.second - 121.5) * xyz[2] / 302.75, 1e-6) << pixel.first << ", " << pixel.second;
    }
    // Colour's calibration is for 640 x 480: its camera_info keeps the field of view's.
    EXPECT_DOUBLE_EQ(colourInfo.all().front().K[2], 159.5);
    const std::string console = node->console();
    EXPECT_NE(console.find("the depth camera's calibration comes from file://" + calibration), std::string::npos) << console;
    EXPECT_NE(console.find("is for 640 x 480 images, not 320 x 240"), std::string::npos) << console;

    auto missing = startNode("uncalibrated", {"_recording:=" + numberedRecording(),
                                              "_depth_camera_info_url:=file:///no/such/calibration.yaml"});
    EXPECT_TRUE(within(std::chrono::seconds(30), [&] {
        return missing->console().find("cannot read the calibration file:///no/such/calibration.yaml") != std::string::npos;
    })) << missing->console();
    EXPECT_EQ(missing->stop(), 0);
}

// RVL when asked: the transport's format, and exactly a frame's samples through a decoder
// written from the paper.
TEST_F(RosNodeTest, CompressedDepthComesInRvlWhenAsked) {
    Received<sensor_msgs::CompressedImage> compressed(*subscriberNode, "/rvl/camera/depth/image_raw/compressedDepth");
    auto node = startNode("rvl", {"_recording:=" + numberedRecording(), "_compressed_depth_format:=rvl"});
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return compressed.count() >= 3; })) << node->console();
    EXPECT_EQ(node->stop(), 0);
    for (const sensor_msgs::CompressedImage& message : compressed.all()) {
        ASSERT_EQ(message.format, "16UC1; compressedDepth rvl");
        ASSERT_GE(depthFrameNumber(decodeCompressedDepth(message)), 1) << message.data.size() << " bytes";
    }
}

// Registered (the virtual sensor can): depth in the colour camera's view on
// depth_registered, with the colour camera's frame, and points that carry colour. The
// second of its two devices, chosen by index (a number as a parameter), whose wall is
// 5000 mm away (the first's is at 4000).
TEST_F(RosNodeTest, RegisteredDepthGoesToItsOwnTopics) {
    Received<sensor_msgs::Image> registered(*subscriberNode, "/reg/camera/depth_registered/image_raw");
    Received<sensor_msgs::CameraInfo> info(*subscriberNode, "/reg/camera/depth_registered/camera_info");
    Received<sensor_msgs::PointCloud2> points(*subscriberNode, "/reg/camera/depth_registered/points");
    auto node = startNode("reg", {"_config:=" DEPTHVIEW_SENSOR_CONFIG, "_depth_registration:=true", "_device:=1",
                                  "_rgb_frame_id:=/kitchen_rgb_optical"},
                          {{"OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_INSTALL_PATH}});
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return registered.count() >= 3 && info.count() >= 3 && points.count() >= 2; }))
        << node->console();
    EXPECT_EQ(node->stop(), 0);
    // rgb_frame_id, as the openni drivers take it (tf2's frames have no leading '/').
    EXPECT_EQ(registered.all().back().header.frame_id, "kitchen_rgb_optical");
    EXPECT_EQ(info.all().back().header.frame_id, "kitchen_rgb_optical");
    const sensor_msgs::PointCloud2 cloud = points.all().back();
    ASSERT_EQ(cloud.fields.size(), 4u);
    EXPECT_EQ(cloud.fields[3].name, "rgb");
    EXPECT_EQ(cloud.point_step, 16u);
    const sensor_msgs::Image depth = registered.all().back();
    ASSERT_EQ(depth.data.size(), std::size_t(depth.step) * depth.height);
    const std::size_t topMiddle = depth.width / 2 * 2;
    EXPECT_EQ(depth.data[topMiddle] | depth.data[topMiddle + 1] << 8, 5000) << "the second device's wall";
    // The configuration mirrors; the node turns it off, so the images agree with
    // camera_info: the wall's round hole is on the left (at 15 % of the width), as the
    // camera sees it, not on the right.
    auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * depth.width + x) * 2;
        return depth.data[i] | depth.data[i + 1] << 8;
    };
    EXPECT_EQ(at(48, 48), 0) << "the hole, unmirrored";
    EXPECT_EQ(at(320 - 1 - 48, 48), 5000) << "the wall where a mirrored hole would be";
    EXPECT_NE(node->console().find("mirror is turned off"), std::string::npos) << node->console();
}

// The launch file, found as ROS finds a package (ROS_PACKAGE_PATH, as after installing
// depthview-ros), hands its arguments to the node as parameters; those left empty keep
// the node's defaults. Stopping the launch stops the node.
TEST_F(RosNodeTest, TheLaunchFileStartsTheNodeWithItsArguments) {
    if (std::system("command -v roslaunch > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs roslaunch";
    Received<sensor_msgs::Image> depth(*subscriberNode, "/launched/camera/depth/image_raw");
    Received<sensor_msgs::PointCloud2> points(*subscriberNode, "/launched/camera/depth/points");
    Received<sensor_msgs::CompressedImage> colour(*subscriberNode, "/launched/camera/rgb/image_raw/compressed");
    const std::string packages = std::string(DEPTHVIEW_ROS_PACKAGE_DIR) + "/..";
    Process launch({"roslaunch", "depthview_ros", "depthview.launch", "namespace:=launched",
                    "recording:=" + numberedRecording(), "frame_prefix:=porch", "jpeg_quality:=30"},
                   "launch", {{"ROS_PACKAGE_PATH", packages}, {"PYTHONUNBUFFERED", "1"}});
    // roslaunch, a Python program, takes a while to start under emulation.
    const auto published = [&] { return depth.count() >= 5 && points.count() >= 2 && colour.count() >= 2; };
    within(std::chrono::seconds(120), [&] { return published() || !launch.running(); });
    ASSERT_TRUE(published()) << launch.console();
    EXPECT_EQ(depth.all().back().header.frame_id, "porch_depth_optical_frame");
    EXPECT_EQ(launch.stop(SIGINT, std::chrono::seconds(30)), 0) << launch.console();
    EXPECT_EQ(launch.console().find("[depthview_ros:warning]"), std::string::npos) << launch.console();
    // An empty argument is no parameter: the point cloud, on by default, was published.
    EXPECT_EQ(points.all().back().header.frame_id, "porch_depth_optical_frame");
}

// Two nodes standing for two Pis (their own addresses, their own namespaces) go into one
// bag, each stream with its own count; each says where it stands in the house, so their
// frames meet in one tree.
TEST_F(RosNodeTest, TwoNodesGoIntoOneBag) {
    Received<tf2_msgs::TFMessage> transforms(*subscriberNode, "/tf_static");
    auto kitchen = startNode("kitchen", {"_recording:=" + numberedRecording(), "_frame_prefix:=kitchen",
                                         "_parent_frame:=house", "_mount:=1 2 0.5 1.5707963267948966 0 0"},
                             {{"ROS_HOSTNAME", "127.0.0.2"}});
    auto hall = startNode("hall", {"_recording:=" + numberedRecording(), "_frame_prefix:=hall",
                                   "_parent_frame:=house", "_mount:=-3,0,0.25,0,0.5,0"},
                          {{"ROS_HOSTNAME", "127.0.0.3"}});
    Received<sensor_msgs::Image> a(*subscriberNode, "/kitchen/camera/depth/image_raw"), b(*subscriberNode, "/hall/camera/depth/image_raw");
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return a.count() >= 5 && b.count() >= 5 && transforms.count() >= 2; }))
        << kitchen->console() << hall->console();
    std::map<std::string, geometry_msgs::TransformStamped> byChild = transformsByChild(transforms.all());
    const geometry_msgs::Transform inKitchen = byChild["kitchen_link"].transform, inHall = byChild["hall_link"].transform;
    EXPECT_EQ(byChild["kitchen_link"].header.frame_id, "house");
    EXPECT_EQ(byChild["hall_link"].header.frame_id, "house");
    EXPECT_DOUBLE_EQ(inKitchen.translation.x, 1.0);
    EXPECT_DOUBLE_EQ(inKitchen.translation.y, 2.0);
    EXPECT_DOUBLE_EQ(inKitchen.translation.z, 0.5);
    EXPECT_NEAR(inKitchen.rotation.z, std::sqrt(0.5), 1e-12);  // a quarter turn about z
    EXPECT_NEAR(inKitchen.rotation.w, std::sqrt(0.5), 1e-12);
    EXPECT_DOUBLE_EQ(inHall.translation.x, -3.0);
    EXPECT_NEAR(inHall.rotation.y, std::sin(0.25), 1e-12);  // pitched 0.5 rad about y
    EXPECT_NEAR(inHall.rotation.w, std::cos(0.25), 1e-12);
    EXPECT_EQ(byChild["kitchen_depth_frame"].header.frame_id, "kitchen_link");
    const std::string bag = Fixtures::dataPath("two-pis.bag");
    std::remove(bag.c_str());
    // The recorder `rosbag record` runs, called directly for its --min-space: by default it
    // records nothing, and still exits 0, where the disk has less than 1 GB free.
    Process record({kRosbagRecorder, "--duration=3", "--min-space=100M", "-O", bag, "/kitchen/camera/depth/image_raw",
                    "/hall/camera/rgb/image_raw"},
                   "rosbag-record");
    EXPECT_EQ(record.wait(std::chrono::seconds(60)), 0) << record.console();
    EXPECT_EQ(kitchen->stop(), 0);
    EXPECT_EQ(hall->stop(), 0);
    Process info({"rosbag", "info", bag}, "rosbag-info");
    ASSERT_EQ(info.wait(std::chrono::seconds(60)), 0) << info.console();
    const std::string said = readText(info.out);
    std::cout << said;
    for (const char* topic : {"/kitchen/camera/depth/image_raw", "/hall/camera/rgb/image_raw"}) {
        const std::size_t at = said.find(topic);
        ASSERT_NE(at, std::string::npos) << said << record.console();
        const long long messages = std::atoll(said.c_str() + said.find_first_of("0123456789", at + std::strlen(topic)));
        EXPECT_GE(messages, 20) << topic << " in 3 s\n" << said << record.console();
    }
}

// Without a master: one line and status 1 within the wait, not retries for ever; and the
// same for a ROS_HOSTNAME that is not this machine's.
TEST_F(RosNodeTest, WithoutAMasterOrWithAForeignAddressItSaysSoAndStops) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> environment;
        const char* said;
    };
    const Case cases[] = {
        {"no master", {{"ROS_MASTER_URI", "http://127.0.0.1:" + std::to_string(freePort())}}, "no ROS master answers at"},
        {"a name that does not resolve", {{"ROS_HOSTNAME", "no-such-host.invalid"}}, "does not resolve"},
        {"an address of another machine", {{"ROS_HOSTNAME", "192.0.2.7"}}, "is not an address of this machine"},
        // roscpp takes ROS_HOSTNAME first, so a good ROS_IP beside it does not help.
        {"a foreign name beside a good address", {{"ROS_HOSTNAME", "192.0.2.7"}, {"ROS_IP", "127.0.0.1"}},
         "ROS_HOSTNAME=192.0.2.7 is not an address of this machine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command = {DEPTHVIEW_ROS_EXECUTABLE, "--master-wait", "2",
                                            "_recording:=" + numberedRecording()};
        Process node(command, std::string("lonely-") + c.what, c.environment);
        const auto start = Clock::now();
        EXPECT_EQ(node.wait(std::chrono::seconds(20)), 1) << node.console();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_NE(node.console().find(c.said), std::string::npos) << node.console();
    }
}

// Names and a master address roscpp would abort on (SIGABRT, SIGTRAP): one line and status 2.
TEST_F(RosNodeTest, NamesRoscppWouldAbortOnGetALine) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        const char* said;
    } cases[] = {
        {{"__ns:=1bad-ns"}, {}, "the namespace '1bad-ns' is not a ROS name"},
        {{"__name:=9bad"}, {}, "the node name '9bad' is not a ROS node name"},
        {{}, {{"ROS_NAMESPACE", "has space"}}, "the namespace 'has space' is not a ROS name"},
        {{}, {{"ROS_MASTER_URI", "garbage"}}, "ROS_MASTER_URI=garbage is not a master's address"},
        {{"__master:=http://127.0.0.1"}, {}, "__master:=http://127.0.0.1 is not a master's address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> command = {DEPTHVIEW_ROS_EXECUTABLE, "_recording:=" + numberedRecording()};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        Process node(command, "bad-name", c.environment);
        EXPECT_EQ(node.wait(std::chrono::seconds(20)), 2) << node.console();
        EXPECT_NE(node.console().find(c.said), std::string::npos) << node.console();
    }
}

// A run's own command-line parameters leave the server with it: the next start without
// _recording:= opens the sensor, and says what it opened. A source without a field of
// view is named in a warning.
TEST_F(RosNodeTest, ANextStartTakesNothingOfTheLastRunsParameters) {
    RecordingSpec spec = Fixtures::uniformRecording(60, [](int) { return XnUInt16(1500); }, 10, 20, 30);
    spec.depthFieldOfView = false;
    const std::string unknownCamera = Fixtures::writeRecording("ros-no-field-of-view.oni", spec);
    Received<sensor_msgs::Image> depth(*subscriberNode, "/again/camera/depth/image_raw");
    {
        auto node = startNode("again", {"_recording:=" + unknownCamera});
        ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return depth.count() >= 3; })) << node->console();
        EXPECT_EQ(node->stop(), 0);
        EXPECT_NE(node->console().find("publishing the recording " + unknownCamera + " under /again"), std::string::npos)
            << node->console();
        EXPECT_NE(node->console().find("the source reports no field of view"), std::string::npos) << node->console();
    }
    ros::NodeHandle any;
    EXPECT_FALSE(any.hasParam("/again/depthview/recording"));
    // device_id as the openni drivers take it: #2, the second sensor.
    auto node = startNode("again", {"_config:=" DEPTHVIEW_SENSOR_CONFIG, "_device_id:=#2"},
                          {{"OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_INSTALL_PATH}});
    const std::size_t before = depth.count();
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return depth.count() >= before + 3; })) << node->console();
    EXPECT_EQ(node->stop(), 0);
    EXPECT_NE(node->console().find("publishing sensor 1"), std::string::npos) << node->console();
    EXPECT_EQ(node->console().find("no field of view"), std::string::npos) << node->console();
}

// A master killed and started again: the node registers its topics with the new one, so
// a subscriber that comes after it receives, and the node says what happened.
TEST_F(RosNodeTest, AMasterThatRestartsGetsTheTopicsAgain) {
    const unsigned short port = freePort();
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"ROS_MASTER_URI", "http://127.0.0.1:" + std::to_string(port)}, {"PYTHONUNBUFFERED", "1"}};
    const std::vector<std::string> master = {"rosmaster", "--core", "-p", std::to_string(port)};
    auto startMaster = [&](const char* name) {
        auto core = std::make_unique<Process>(master, name, environment);
        within(std::chrono::seconds(60), [&] { return Master::takesConnections(port) || !core->running(); });
        return core;
    };
    auto first = startMaster("master-first");
    ASSERT_TRUE(first->running()) << first->console();
    Process node({DEPTHVIEW_ROS_EXECUTABLE, "__ns:=restart", "_recording:=" + numberedRecording()}, "node-restart",
                 environment);
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return node.console().find("publishing") != std::string::npos; }))
        << node.console();
    first->stop(SIGKILL);
    ASSERT_TRUE(within(std::chrono::seconds(20), [&] { return node.console().find("does not answer") != std::string::npos; }))
        << node.console();
    auto second = startMaster("master-second");
    ASSERT_TRUE(second->running()) << second->console();
    ASSERT_TRUE(within(std::chrono::seconds(20), [&] { return node.console().find("has restarted") != std::string::npos; }))
        << node.console();
    Process late({"rostopic", "echo", "-n", "1", "/restart/camera/depth/camera_info"}, "late-subscriber", environment);
    EXPECT_EQ(late.wait(std::chrono::seconds(60)), 0) << late.console() << node.console();
    EXPECT_NE(late.console().find("frame_id: \"camera_depth_optical_frame\""), std::string::npos) << late.console();
    EXPECT_NE(node.console().find("12 of 12 topics registered with it again"), std::string::npos) << node.console();
    EXPECT_EQ(node.stop(SIGINT), 0) << node.console();
}

// A master that takes connections and never answers (a roscore suspended with Ctrl+Z):
// the node gives up with its line and status 1 within the wait and its grace, and a quit
// signal while it waits ends it at once.
TEST_F(RosNodeTest, AMasterThatNeverAnswersEndsTheNodeWithALine) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 64), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The kernel completes each connection; nothing ever reads or answers it.
    const std::vector<std::pair<std::string, std::string>> silent = {
        {"ROS_MASTER_URI", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port))}};
    const std::vector<std::string> command = {DEPTHVIEW_ROS_EXECUTABLE, "--master-wait", "1", "_recording:=" + numberedRecording()};
    {
        Process node(command, "silent-master", silent);
        EXPECT_EQ(node.wait(std::chrono::seconds(30)), 1) << node.console();
        EXPECT_NE(node.console().find("takes connections but has not answered within 6 s"), std::string::npos) << node.console();
    }
    {
        Process node(command, "silent-master-quit", silent);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(node.stop(SIGINT, std::chrono::seconds(10)), 0) << node.console();
    }
    close(listener);
}

}  // namespace
