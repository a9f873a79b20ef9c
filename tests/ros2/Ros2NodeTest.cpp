// depthview_ros2 against a ROS 2 implementation that is not ours: @foxglove/ros2 (on
// @foxglove/rtps), decoding with ROS 2 Jazzy's message definitions. Node and subscriber
// run in a network namespace of their own, so discovery stays inside the test.
#include "CompressedDepth.h"
#include "Fixtures.h"

#include <Poco/Base64Decoder.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <XnCppWrapper.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 90;

// Depth sample i of frame n (from 0) is 1000 + 10 (n + 1) + (i % 320) % 7; colour's first
// byte is n + 1.
std::string numberedRecording() {
    static const std::string path = Fixtures::writeFrameNumberedRecording("ros2-numbered.oni", kFrames);
    return path;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Runs the node with `nodeArguments` and the subscriber with `peerArguments` in a network
// namespace of their own; the subscriber's JSON line and the node's output.
struct PeerRun {
    std::string json, node, peer;
    bool ran = false;
};

// The peer: `peerCommand` as given (another reader), or with `subscribe` the npm one.
PeerRun runWith(const std::string& nodeEnvironment, const std::string& nodeArguments, const std::string& peerCommand) {
    PeerRun result;
    const std::string nodeLog = Fixtures::dataPath("ros2-node.log");
    const std::string inside = nodeEnvironment + " " + quoted(ROS2_EXECUTABLE) + " " + nodeArguments + " > " + quoted(nodeLog) +
                               " 2>&1 & node=$!; sleep 1; " + peerCommand + "; kill -INT $node; wait";
    const std::string command = "timeout 120 sh " + quoted(std::string(ROS2_PEER_DIR) + "/netns.sh") + " sh -c " + quoted(inside);
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return result;
    char buffer[65536];
    std::string all;
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) all += buffer;
    result.ran = pclose(out) == 0;
    const std::size_t at = all.find("{\"topics\"");
    if (at != std::string::npos) result.json = all.substr(at, all.find('\n', at) - at);
    result.peer = all;
    std::FILE* log = std::fopen(nodeLog.c_str(), "r");
    if (log != nullptr) {
        while (std::fgets(buffer, sizeof buffer, log) != nullptr) result.node += buffer;
        std::fclose(log);
    }
    return result;
}

PeerRun run(const std::string& nodeEnvironment, const std::string& nodeArguments, const std::string& peerEnvironment,
            const std::string& peerArguments) {
    return runWith(nodeEnvironment, nodeArguments,
                   peerEnvironment + " node " + quoted(std::string(ROS2_PEER_DIR) + "/subscribe.js") + " " + peerArguments);
}

Poco::JSON::Object::Ptr parsed(const std::string& json) {
    Poco::JSON::Parser parser;
    return parser.parse(json).extract<Poco::JSON::Object::Ptr>();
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

class Ros2NodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system(("test -d " + quoted(std::string(ROS2_PEER_DIR) + "/node_modules/@foxglove/ros2")).c_str()) != 0) {
            GTEST_SKIP() << "needs the ROS 2 peer from npm (scripts/install-deps.sh --tests)";
        }
        if (std::system(("sh " + quoted(std::string(ROS2_PEER_DIR) + "/netns.sh") + " true 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "needs a network namespace of its own (root, or unprivileged user namespaces)";
        }
    }
};

// The node's topics, discovered with their ROS 2 names and types; each subscribed topic's
// messages exactly as the recording holds them; camera_info from its field of view; the
// static transforms for a subscriber that joins after they were sent; nothing built for
// a topic without a reader.
TEST_F(Ros2NodeTest, AnotherRos2ImplementationReadsEveryStream) {
    const PeerRun got = run("", "--ros-args -r __ns:=/lab -p recording:=" + quoted(numberedRecording()), "",
                        "20 /lab/camera/depth/image_raw=sensor_msgs/msg/Image /lab/camera/depth/camera_info=sensor_msgs/msg/CameraInfo "
                        "/lab/camera/rgb/image_raw=sensor_msgs/msg/Image late:/tf_static=tf2_msgs/msg/TFMessage");
    ASSERT_FALSE(got.json.empty()) << got.node;
    const Poco::JSON::Object::Ptr summary = parsed(got.json);

    std::set<std::string> topics;
    const Poco::JSON::Array::Ptr listed = summary->getArray("topics");
    for (std::size_t i = 0; i < listed->size(); ++i) {
        const Poco::JSON::Array::Ptr pair = listed->getArray(static_cast<unsigned>(i));
        topics.insert(pair->getElement<std::string>(0) + " " + pair->getElement<std::string>(1));
    }
    for (const char* expected : {"/lab/camera/depth/image_raw sensor_msgs/msg/Image", "/lab/camera/depth/camera_info sensor_msgs/msg/CameraInfo",
                                 "/lab/camera/rgb/image_raw sensor_msgs/msg/Image", "/lab/camera/rgb/camera_info sensor_msgs/msg/CameraInfo",
                                 "/lab/camera/depth_registered/image_raw sensor_msgs/msg/Image", "/tf_static tf2_msgs/msg/TFMessage"}) {
        EXPECT_EQ(topics.count(expected), 1u) << expected << "\n" << got.json;
    }

    const Poco::JSON::Object::Ptr received = summary->getObject("received");
    const Poco::JSON::Array::Ptr depths = received->getArray("/lab/camera/depth/image_raw");
    ASSERT_EQ(depths->size(), 3u) << got.json;
    for (std::size_t m = 0; m < depths->size(); ++m) {
        const Poco::JSON::Object::Ptr image = depths->getObject(static_cast<unsigned>(m));
        EXPECT_EQ(image->getValue<std::string>("encoding"), "16UC1");
        EXPECT_EQ(image->getValue<int>("width"), 320);
        EXPECT_EQ(image->getValue<int>("height"), 240);
        EXPECT_EQ(image->getValue<int>("step"), 640);
        EXPECT_EQ(image->getObject("header")->getValue<std::string>("frame_id"), "camera_depth_optical_frame");
        // Little-endian samples of one frame of the recording.
        const Poco::JSON::Array::Ptr bytes = image->getArray("samples");
        const int first = bytes->getElement<int>(0) | bytes->getElement<int>(1) << 8;
        const int frame = (first - 1000) / 10 - 1;
        EXPECT_TRUE(frame >= 0 && frame < kFrames && first == 1000 + 10 * (frame + 1)) << first;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(bytes->getElement<int>(2 * i) | bytes->getElement<int>(2 * i + 1) << 8, 1000 + 10 * (frame + 1) + i % 7) << i;
        }
    }
    const Poco::JSON::Array::Ptr colours = received->getArray("/lab/camera/rgb/image_raw");
    ASSERT_EQ(colours->size(), 3u) << got.json;
    const Poco::JSON::Object::Ptr colour = colours->getObject(0);
    EXPECT_EQ(colour->getValue<std::string>("encoding"), "rgb8");
    EXPECT_EQ(colour->getValue<int>("step"), 960);
    const Poco::JSON::Array::Ptr rgb = colour->getArray("samples");
    EXPECT_GE(rgb->getElement<int>(0), 1);
    EXPECT_LE(rgb->getElement<int>(0), kFrames);
    EXPECT_EQ(rgb->getElement<int>(4), 1) << "the second pixel's green is its column";

    const Poco::JSON::Array::Ptr infos = received->getArray("/lab/camera/depth/camera_info");
    ASSERT_GE(infos->size(), 1u) << got.json;
    const Poco::JSON::Object::Ptr info = infos->getObject(0);
    const XnFieldOfView view = recordingFieldOfView(numberedRecording());
    const double fx = 320 / 2.0 / std::tan(view.fHFOV / 2), fy = 240 / 2.0 / std::tan(view.fVFOV / 2);
    const Poco::JSON::Object::Ptr k = info->getObject("k");
    EXPECT_NEAR(k->getValue<double>("0"), fx, 1e-6);
    EXPECT_NEAR(k->getValue<double>("2"), 159.5, 1e-9);
    EXPECT_NEAR(k->getValue<double>("4"), fy, 1e-6);
    EXPECT_NEAR(k->getValue<double>("5"), 119.5, 1e-9);
    EXPECT_EQ(k->getValue<double>("8"), 1.0);
    EXPECT_EQ(info->getValue<std::string>("distortion_model"), "plumb_bob");

    const Poco::JSON::Array::Ptr tf = received->getArray("/tf_static");
    ASSERT_EQ(tf->size(), 1u) << "a late subscriber gets the static transforms\n" << got.json;
    const Poco::JSON::Array::Ptr transforms = tf->getObject(0)->getArray("transforms");
    std::set<std::string> children;
    for (std::size_t i = 0; i < transforms->size(); ++i) {
        children.insert(transforms->getObject(static_cast<unsigned>(i))->getValue<std::string>("child_frame_id"));
    }
    EXPECT_EQ(children, (std::set<std::string>{"camera_depth_frame", "camera_depth_optical_frame", "camera_rgb_frame",
                                                "camera_rgb_optical_frame"}));

    // Built only with a reader: colour's camera_info and the registered topics had none.
    EXPECT_NE(got.node.find("/lab/camera/rgb/camera_info 0,"), std::string::npos) << got.node;
    EXPECT_NE(got.node.find("/lab/camera/depth_registered/image_raw 0,"), std::string::npos) << got.node;
}

std::vector<std::uint8_t> fromBase64(const std::string& text) {
    std::istringstream in(text);
    Poco::Base64Decoder decoder(in);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(decoder), std::istreambuf_iterator<char>());
}

// The node in ROS 2's graph, as `ros2 node list` finds it: its participant announces the
// node's name and namespace and exactly its writers on ros_discovery_info, and each writer
// carries its type's hash as ROS 2 (Iron and later) puts it in USER_DATA.
TEST_F(Ros2NodeTest, TheNodeIsInRos2sGraphWithItsWritersAndTheirTypeHashes) {
    const PeerRun got = run("", "--ros-args -r __ns:=/kitchen -r __node:=kitchen_camera -p colour:=yes -p recording:=" +
                                quoted(numberedRecording()),
                            "", "20 graph /kitchen/camera/depth/camera_info=sensor_msgs/msg/CameraInfo");
    ASSERT_FALSE(got.json.empty()) << got.node << got.peer;
    const Poco::JSON::Object::Ptr summary = parsed(got.json);
    const Poco::JSON::Array::Ptr graph = summary->getArray("graph");
    ASSERT_GE(graph->size(), 1u) << got.json;
    const Poco::JSON::Object::Ptr participant = graph->getObject(0);
    const std::string gid = participant->getValue<std::string>("gid");
    ASSERT_EQ(gid.size(), 32u) << gid;
    EXPECT_EQ(gid.substr(24), "000001c1") << "a participant's GUID";
    const Poco::JSON::Array::Ptr nodes = participant->getArray("nodes");
    ASSERT_EQ(nodes->size(), 1u) << got.json;
    const Poco::JSON::Object::Ptr node = nodes->getObject(0);
    EXPECT_EQ(node->getValue<std::string>("name"), "kitchen_camera");
    EXPECT_EQ(node->getValue<std::string>("namespace"), "/kitchen");
    std::set<std::string> announced;
    const Poco::JSON::Array::Ptr writers = node->getArray("writers");
    for (std::size_t i = 0; i < writers->size(); ++i) announced.insert(writers->getElement<std::string>(static_cast<unsigned>(i)));

    // The writers the peer discovered from that participant, but for the graph's own.
    std::set<std::string> discovered;
    const Poco::JSON::Object::Ptr publications = summary->getObject("publications");
    const std::map<std::string, std::string> hashes = {
        {"sensor_msgs::msg::dds_::Image_", "RIHS01_d31d41a9a4c4bc8eae9be757b0beed306564f7526c88ea6a4588fb9582527d47"},
        {"sensor_msgs::msg::dds_::CameraInfo_", "RIHS01_b3dfd68ff46c9d56c80fd3bd4ed22c7a4ddce8c8348f2f59c299e73118e7e275"},
        {"sensor_msgs::msg::dds_::PointCloud2_", "RIHS01_9198cabf7da3796ae6fe19c4cb3bdd3525492988c70522628af5daa124bae2b5"},
        {"tf2_msgs::msg::dds_::TFMessage_", "RIHS01_e369d0f05a23ae52508854b66f6aa0437f3449d652e8cbf22d5abe85d020f087"},
    };
    for (const std::string& guid : publications->getNames()) {
        if (guid.compare(0, 24, gid, 0, 24) != 0) continue;
        const Poco::JSON::Object::Ptr publication = publications->getObject(guid);
        const std::string topic = publication->getValue<std::string>("topic");
        const std::string type = publication->getValue<std::string>("type");
        const std::string userData = publication->optValue<std::string>("userData", "");
        SCOPED_TRACE(topic);
        ASSERT_EQ(userData.rfind("typehash=RIHS01_", 0), 0u) << userData;
        EXPECT_EQ(userData.size(), std::strlen("typehash=RIHS01_;") + 64) << userData;
        if (hashes.count(type) > 0) {
            EXPECT_EQ(userData, "typehash=" + hashes.at(type) + ";");
        }
        if (topic != "ros_discovery_info") discovered.insert(guid);
    }
    EXPECT_EQ(discovered.size(), 13u) << got.json;
    EXPECT_EQ(announced, discovered) << got.json;
    EXPECT_NE(got.node.find("there is no parameter 'colour'; it is ignored"), std::string::npos) << got.node;
}

// RVL when asked: the transport's format, and exactly a frame's samples through a decoder
// written from the paper.
TEST_F(Ros2NodeTest, CompressedDepthComesInRvlWhenAsked) {
    const PeerRun got = run("", "--ros-args -p compressed_depth_format:=rvl -p recording:=" + quoted(numberedRecording()), "",
                            "20 /camera/depth/image_raw/compressedDepth=sensor_msgs/msg/CompressedImage");
    ASSERT_FALSE(got.json.empty()) << got.node << got.peer;
    const Poco::JSON::Array::Ptr depths =
        parsed(got.json)->getObject("received")->getArray("/camera/depth/image_raw/compressedDepth");
    ASSERT_EQ(depths->size(), 3u) << got.json;
    for (std::size_t m = 0; m < depths->size(); ++m) {
        const Poco::JSON::Object::Ptr message = depths->getObject(static_cast<unsigned>(m));
        const std::string format = message->getValue<std::string>("format");
        EXPECT_EQ(format, "16UC1; compressedDepth rvl");
        const std::vector<std::uint8_t> payload = fromBase64(message->getValue<std::string>("base64"));
        const int frame = CompressedDepth::frameNumber(CompressedDepth::decode(format, payload.data(), payload.size()));
        EXPECT_TRUE(frame >= 1 && frame <= kFrames) << "payload of " << payload.size() << " bytes";
    }
}

// The compressed topics and the cloud, through the other implementation's decoder:
// compressedDepth is a PNG of exactly one frame's samples, colour a JPEG, and the cloud's
// points lie on their pixels' rays at the recorded depth.
TEST_F(Ros2NodeTest, CompressedTopicsAndPointsHoldTheRecordedFrame) {
    const PeerRun got = run("", "--ros-args -p recording:=" + quoted(numberedRecording()), "",
                            "20 /camera/depth/image_raw/compressedDepth=sensor_msgs/msg/CompressedImage "
                            "/camera/rgb/image_raw/compressed=sensor_msgs/msg/CompressedImage "
                            "/camera/depth/points=sensor_msgs/msg/PointCloud2 /camera/depth/camera_info=sensor_msgs/msg/CameraInfo");
    ASSERT_FALSE(got.json.empty()) << got.node << got.peer;
    const Poco::JSON::Object::Ptr received = parsed(got.json)->getObject("received");

    const Poco::JSON::Array::Ptr depths = received->getArray("/camera/depth/image_raw/compressedDepth");
    ASSERT_EQ(depths->size(), 3u) << got.json;
    for (std::size_t m = 0; m < depths->size(); ++m) {
        const Poco::JSON::Object::Ptr message = depths->getObject(static_cast<unsigned>(m));
        EXPECT_EQ(message->getValue<std::string>("format"), "16UC1; compressedDepth png");
        const std::vector<std::uint8_t> payload = fromBase64(message->getValue<std::string>("base64"));
        const int frame = CompressedDepth::frameNumber(
            CompressedDepth::decode(message->getValue<std::string>("format"), payload.data(), payload.size()));
        EXPECT_TRUE(frame >= 1 && frame <= kFrames) << "payload of " << payload.size() << " bytes";
    }
    const Poco::JSON::Object::Ptr jpeg = received->getArray("/camera/rgb/image_raw/compressed")->getObject(0);
    EXPECT_EQ(jpeg->getValue<std::string>("format"), "rgb8; jpeg compressed bgr8");
    const std::vector<std::uint8_t> file = fromBase64(jpeg->getValue<std::string>("base64"));
    ASSERT_GT(file.size(), 4u);
    EXPECT_TRUE(file[0] == 0xFF && file[1] == 0xD8) << "a JPEG file starts with SOI";

    const Poco::JSON::Object::Ptr cloud = received->getArray("/camera/depth/points")->getObject(0);
    EXPECT_EQ(cloud->getValue<int>("width"), 320);
    EXPECT_EQ(cloud->getValue<int>("height"), 240);
    EXPECT_EQ(cloud->getValue<int>("point_step"), 12);
    EXPECT_FALSE(cloud->getValue<bool>("is_dense"));
    const Poco::JSON::Array::Ptr fields = cloud->getArray("fields");
    ASSERT_EQ(fields->size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        const Poco::JSON::Object::Ptr field = fields->getObject(i);
        EXPECT_EQ(field->getValue<std::string>("name"), std::string(1, "xyz"[i]));
        EXPECT_EQ(field->getValue<int>("offset"), static_cast<int>(4 * i));
        EXPECT_EQ(field->getValue<int>("datatype"), 7) << "FLOAT32";
    }
    // The first point: pixel (0, 0), 1000 + 10 n mm away, on the ray camera_info gives.
    const Poco::JSON::Array::Ptr bytes = cloud->getArray("samples");
    std::uint8_t raw[12];
    for (unsigned i = 0; i < 12; ++i) raw[i] = static_cast<std::uint8_t>(bytes->getElement<int>(i));
    float xyz[3];
    std::memcpy(xyz, raw, sizeof xyz);
    const long millimetres = std::lround(xyz[2] * 1000.0f);
    EXPECT_TRUE(millimetres % 10 == 0 && millimetres >= 1010 && millimetres <= 1000 + 10 * kFrames) << xyz[2];
    const Poco::JSON::Object::Ptr k = received->getArray("/camera/depth/camera_info")->getObject(0)->getObject("k");
    EXPECT_NEAR(xyz[0], (0 - k->getValue<double>("2")) * xyz[2] / k->getValue<double>("0"), 1e-5);
    EXPECT_NEAR(xyz[1], (0 - k->getValue<double>("5")) * xyz[2] / k->getValue<double>("4"), 1e-5);
}

// Cyclone DDS's own C API as a second reader, with ROS 2's sensor-data profile (best
// effort, volatile): it gets one frame of the recording, exactly.
TEST_F(Ros2NodeTest, ABestEffortReaderOnCycloneDdsGetsTheDepth) {
    const PeerRun got = runWith("", "--ros-args -r __ns:=/shelf -p recording:=" + quoted(numberedRecording()),
                                quoted(DDS_READER_EXECUTABLE) + " rt/shelf/camera/depth/image_raw 20");
    const std::size_t at = got.peer.find("image 320x240 16UC1 step 640 bytes 153600 samples");
    ASSERT_NE(at, std::string::npos) << got.peer << got.node;
    std::istringstream samples(got.peer.substr(at + std::strlen("image 320x240 16UC1 step 640 bytes 153600 samples")));
    int bytes[12] = {};
    for (int& b : bytes) samples >> b;
    const int first = bytes[0] | bytes[1] << 8;
    const int frame = (first - 1000) / 10 - 1;
    ASSERT_TRUE(frame >= 0 && frame < kFrames) << first;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[2 * i] | bytes[2 * i + 1] << 8, 1000 + 10 * (frame + 1) + i % 7) << i;
}

// A subscriber that hangs (stopped, DDS threads and all, so it never acknowledges) slows
// neither the capture nor another reliable reader: that reader gets as many images while
// the first hangs as it did just before, in the same run.
TEST_F(Ros2NodeTest, AHungSubscriberSlowsNoOne) {
    const std::string reader = quoted(DDS_READER_EXECUTABLE), topic = "rt/camera/depth/image_raw";
    const std::string stallLog = Fixtures::dataPath("ros2-stalled-reader.log");
    const std::string peer = reader + " --count " + topic + " 3; " + reader + " --stall " + topic + " > " + quoted(stallLog) +
                             " & stalled=$!; for i in $(seq 200); do grep -q stalled " + quoted(stallLog) +
                             " && break; sleep 0.1; done; " + reader + " --count " + topic + " 3; kill -CONT $stalled; kill $stalled";
    const PeerRun got = runWith("", "--ros-args -p recording:=" + quoted(numberedRecording()), peer);
    std::vector<int> counts;
    std::istringstream lines(got.peer);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("received ", 0) == 0) counts.push_back(std::atoi(line.c_str() + 9));
    }
    ASSERT_EQ(counts.size(), 2u) << got.peer << got.node;
    std::FILE* log = std::fopen(stallLog.c_str(), "r");
    char said[64] = {};
    if (log != nullptr) {
        if (std::fgets(said, sizeof said, log) == nullptr) said[0] = '\0';
        std::fclose(log);
    }
    ASSERT_EQ(std::string(said), "stalled\n") << "the hung subscriber never got an image";
    // About 90 in each 3-s window at the recording's 30 frames a second; a writer that
    // waited for the hung reader (up to 50 ms a write) would lose a third or more.
    EXPECT_GE(counts[0], 30) << got.node;
    EXPECT_GE(counts[1], counts[0] * 8 / 10) << "before the hang " << counts[0] << ", during it " << counts[1];
}

// Two nodes at once, one per namespace, each with its own frames: a subscriber tells them
// apart by topic and frame, and the graph lists both.
TEST_F(Ros2NodeTest, TwoNodesInTwoNamespacesAtOnce) {
    const std::string second = quoted(ROS2_EXECUTABLE) + " --ros-args -r __ns:=/right -r __node:=right_camera -p frame_prefix:=right " +
                               "-p recording:=" + quoted(numberedRecording()) + " > " + quoted(Fixtures::dataPath("ros2-second.log")) +
                               " 2>&1 & second=$!; sleep 1; ";
    const std::string peer = "node " + quoted(std::string(ROS2_PEER_DIR) + "/subscribe.js") +
                             " 20 graph:2 /left/camera/depth/image_raw=sensor_msgs/msg/Image /right/camera/depth/image_raw=sensor_msgs/msg/Image";
    const PeerRun got = runWith("", "--ros-args -r __ns:=/left -r __node:=left_camera -p frame_prefix:=left -p recording:=" +
                                        quoted(numberedRecording()),
                                second + peer + "; kill -INT $second; wait $second");
    ASSERT_FALSE(got.json.empty()) << got.node << got.peer;
    const Poco::JSON::Object::Ptr summary = parsed(got.json);
    const Poco::JSON::Object::Ptr received = summary->getObject("received");
    for (const char* side : {"left", "right"}) {
        const Poco::JSON::Array::Ptr images = received->getArray(std::string("/") + side + "/camera/depth/image_raw");
        ASSERT_EQ(images->size(), 3u) << side << "\n" << got.json;
        EXPECT_EQ(images->getObject(0)->getObject("header")->getValue<std::string>("frame_id"),
                  std::string(side) + "_depth_optical_frame");
    }
    std::set<std::string> nodes;
    const Poco::JSON::Array::Ptr graph = summary->getArray("graph");
    for (std::size_t p = 0; p < graph->size(); ++p) {
        const Poco::JSON::Array::Ptr each = graph->getObject(static_cast<unsigned>(p))->getArray("nodes");
        for (std::size_t n = 0; n < each->size(); ++n) {
            const Poco::JSON::Object::Ptr node = each->getObject(static_cast<unsigned>(n));
            nodes.insert(node->getValue<std::string>("namespace") + "/" + node->getValue<std::string>("name"));
        }
    }
    EXPECT_EQ(nodes, (std::set<std::string>{"/left/left_camera", "/right/right_camera"})) << got.json;
}

// The headless viewer's --ros2 beside --record, from one capture: the ROS 2 subscriber
// gets the frames while the recording is made, and both say what they did.
TEST_F(Ros2NodeTest, TheViewerPublishesOnRos2WhileItRecords) {
    const std::string out = Fixtures::dataPath("ros2-viewer-recording.oni");
    std::remove(out.c_str());
    const std::string viewerLog = Fixtures::dataPath("ros2-viewer.log");
    const std::string viewer = quoted(VIEWER_EXECUTABLE) + " --ros2 /kitchen --record " + quoted(out) + " --seconds 6 " +
                               quoted(numberedRecording()) + " > " + quoted(viewerLog) + " 2>&1 & viewer=$!; sleep 1; ";
    const std::string peer = "node " + quoted(std::string(ROS2_PEER_DIR) + "/subscribe.js") +
                             " 20 /kitchen/camera/depth/image_raw=sensor_msgs/msg/Image late:/tf_static=tf2_msgs/msg/TFMessage";
    // (No node of its own: its place is taken by its --help, which ends at once.)
    const PeerRun got = runWith("", "--help", viewer + peer + "; wait $viewer; echo viewer status $?");
    ASSERT_FALSE(got.json.empty()) << got.peer;
    const Poco::JSON::Object::Ptr received = parsed(got.json)->getObject("received");
    const Poco::JSON::Array::Ptr depths = received->getArray("/kitchen/camera/depth/image_raw");
    ASSERT_EQ(depths->size(), 3u) << got.json;
    EXPECT_EQ(depths->getObject(0)->getObject("header")->getValue<std::string>("frame_id"), "kitchen_depth_optical_frame");
    EXPECT_EQ(received->getArray("/tf_static")->size(), 1u) << got.json;
    std::string said;
    std::FILE* log = std::fopen(viewerLog.c_str(), "r");
    char buffer[4096];
    while (log != nullptr && std::fgets(buffer, sizeof buffer, log) != nullptr) said += buffer;
    if (log != nullptr) std::fclose(log);
    EXPECT_NE(got.peer.find("viewer status 0"), std::string::npos) << got.peer << said;
    EXPECT_NE(said.find("publishing ROS 2 topics under /kitchen on ROS domain 0"), std::string::npos) << said;
    EXPECT_NE(said.find("ROS 2 messages built: /kitchen/camera/depth/image_raw "), std::string::npos) << said;
    const std::size_t wrote = said.find("wrote ");
    ASSERT_NE(wrote, std::string::npos) << said;
    EXPECT_GT(std::atoi(said.c_str() + wrote + 6), 30) << said;
    std::remove(out.c_str());
}

// ROS_LOCALHOST_ONLY=1 and ROS_AUTOMATIC_DISCOVERY_RANGE=LOCALHOST keep the node to its
// machine: with two hosts on one link, a reader on the other host gets its images only
// without them, and a reader on the node's host set up as ROS 2 sets Cyclone DDS up for
// localhost only still gets them.
TEST_F(Ros2NodeTest, LocalhostOnlyKeepsTheNodeToItsMachine) {
    const std::string twoHosts = "sh " + quoted(std::string(ROS2_PEER_DIR) + "/two-hosts.sh");
    if (std::system((twoHosts + " true true >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << "needs two network namespaces joined by a veth pair (root)";
    }
    // Handed to the reader through the environment: quotes in quotes would not survive.
    setenv("DEPTHVIEW_LOCAL_ONLY_URI",
           "<CycloneDDS><Domain Id=\"any\"><General><Interfaces><NetworkInterface address=\"127.0.0.1\"/>"
           "</Interfaces></General></Domain></CycloneDDS>",
           1);
    const std::string localOnly = "CYCLONEDDS_URI=\"$DEPTHVIEW_LOCAL_ONLY_URI\" ";
    const struct {
        const char* nodeEnvironment;
        const char* where;
        bool sameHostReader;
        bool seen;
    } cases[] = {
        {"", "there", false, true},
        {"ROS_LOCALHOST_ONLY=1", "there", false, false},
        {"ROS_AUTOMATIC_DISCOVERY_RANGE=LOCALHOST", "there", false, false},
        {"ROS_LOCALHOST_ONLY=1", "here", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nodeEnvironment) + " " + c.where);
        const std::string node = std::string(c.nodeEnvironment) + " " + quoted(ROS2_EXECUTABLE) + " --ros-args -p recording:=" +
                                 quoted(numberedRecording()) + " > " + quoted(Fixtures::dataPath("ros2-two-hosts.log")) + " 2>&1";
        const std::string reader = (c.sameHostReader ? localOnly : std::string()) + quoted(DDS_READER_EXECUTABLE) +
                                   " rt/camera/depth/image_raw " + (c.seen ? "20" : "6");
        const std::string command = "timeout 120 " + twoHosts + " " + quoted(node) + " " + quoted(reader) + " " + c.where;
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        char buffer[4096];
        std::string said;
        while (std::fgets(buffer, sizeof buffer, out) != nullptr) said += buffer;
        const int status = pclose(out);
        EXPECT_EQ(said.find("image 320x240 16UC1") != std::string::npos, c.seen) << said;
        EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, c.seen) << status;
    }
}

// ROS_DOMAIN_ID keeps domains apart: a subscriber on another domain finds nothing.
TEST_F(Ros2NodeTest, ANodeOnAnotherDomainIsNotSeen) {
    const PeerRun got = run("ROS_DOMAIN_ID=3", "--ros-args -p recording:=" + quoted(numberedRecording()), "ROS_DOMAIN_ID=5",
                        "4 /camera/depth/image_raw=sensor_msgs/msg/Image");
    ASSERT_FALSE(got.json.empty()) << got.node;
    const Poco::JSON::Object::Ptr summary = parsed(got.json);
    EXPECT_EQ(summary->getArray("topics")->size(), 0u) << got.json;
    EXPECT_NE(got.node.find("on ROS domain 3"), std::string::npos) << got.node;
}

// What it cannot take: one line, status 2.
// A sensor that stops sending while the node publishes (the virtual sensor's cable
// pulled, by its file) is said within a few seconds, and so is its return.
TEST_F(Ros2NodeTest, ASensorThatStopsSendingIsSaidAndSoIsItsReturn) {
    const std::string unplugged = Fixtures::dataPath("ros2-unplugged");
    std::remove(unplugged.c_str());
    const PeerRun run = runWith(
        "OPEN_NI_INSTALL_PATH=" + quoted(VIRTUAL_SENSOR_INSTALL_PATH) + " DEPTHVIEW_VIRTUAL_SENSOR_UNPLUGGED_WHILE=" +
            quoted(unplugged),
        "--ros-args -p config:=" + quoted(DEPTHVIEW_SENSOR_CONFIG),
        "sleep 1; touch " + quoted(unplugged) + "; sleep 4; rm " + quoted(unplugged) + "; sleep 3");
    std::remove(unplugged.c_str());
    EXPECT_NE(run.node.find("no new depth frame for 2 s"), std::string::npos) << run.node;
    EXPECT_NE(run.node.find("depth frames come again"), std::string::npos) << run.node;
    EXPECT_LT(run.node.find("no new depth frame for 2 s"), run.node.find("depth frames come again")) << run.node;
}

// A sensor unplugged as a real one is (its nodes never send again, and while it is away
// OpenNI finds no device): after a few quiet seconds the node closes it, tries to open it
// by its serial until it is back, and publishes again.
TEST_F(Ros2NodeTest, AnUnpluggedSensorIsOpenedAgainByItsSerialOnceItIsBack) {
    const std::string unplugged = Fixtures::dataPath("ros2-unplugged-for-good");
    std::remove(unplugged.c_str());
    const PeerRun run = runWith(
        "OPEN_NI_INSTALL_PATH=" + quoted(VIRTUAL_SENSOR_INSTALL_PATH) + " DEPTHVIEW_VIRTUAL_SENSOR_UNPLUGGED_WHILE=" +
            quoted(unplugged) + " DEPTHVIEW_VIRTUAL_SENSOR_UNPLUG_ENDS_NODES=1",
        "--ros-args -r __ns:=/lab -p config:=" + quoted(DEPTHVIEW_SENSOR_CONFIG),
        "sleep 1; touch " + quoted(unplugged) + "; sleep 10; rm " + quoted(unplugged) + "; " + quoted(DDS_READER_EXECUTABLE) +
            " --count rt/lab/camera/depth/image_raw 2");
    std::remove(unplugged.c_str());
    const std::size_t closed = run.node.find("the sensor VS0001 has sent nothing for 5 s; it is closed and opened again by its serial");
    const std::size_t away = run.node.find("the sensor VS0001 cannot be opened yet; trying again every 5 s");
    const std::size_t back = run.node.find("the sensor VS0001 is open again");
    EXPECT_NE(closed, std::string::npos) << run.node;
    EXPECT_NE(away, std::string::npos) << run.node;
    EXPECT_NE(back, std::string::npos) << run.node;
    EXPECT_TRUE(closed < away && away < back) << run.node;
    const std::size_t received = run.peer.find("received ");
    ASSERT_NE(received, std::string::npos) << run.peer;
    EXPECT_GT(std::stoi(run.peer.substr(received + 9)), 10) << "depth images once it is back\n" << run.peer;
}

// /diagnostics as ROS 2's tools read it, decoded by the other implementation: the node's
// status once a second with the rates, the frame sets and the stamps' offset and drift.
TEST_F(Ros2NodeTest, DiagnosticsCarryTheRatesAndTheStampsOffsetAndDrift) {
    const PeerRun got = run("OPEN_NI_INSTALL_PATH=" + quoted(VIRTUAL_SENSOR_INSTALL_PATH),
                            "--ros-args -r __ns:=/lab -p config:=" + quoted(DEPTHVIEW_SENSOR_CONFIG), "",
                            "20 /diagnostics=diagnostic_msgs/msg/DiagnosticArray");
    ASSERT_FALSE(got.json.empty()) << got.node << got.peer;
    const Poco::JSON::Array::Ptr arrays = parsed(got.json)->getObject("received")->getArray("/diagnostics");
    ASSERT_EQ(arrays->size(), 3u) << got.json;
    const Poco::JSON::Object::Ptr newest = arrays->getObject(2);
    const Poco::JSON::Array::Ptr statuses = newest->getArray("status");
    ASSERT_EQ(statuses->size(), 1u) << got.json;
    const Poco::JSON::Object::Ptr status = statuses->getObject(0);
    EXPECT_EQ(status->getValue<std::string>("name"), "/lab/depthview: camera");
    EXPECT_EQ(status->getValue<int>("level"), 0);
    EXPECT_EQ(status->getValue<std::string>("message"), "publishing");
    EXPECT_EQ(status->getValue<std::string>("hardware_id"), "VS0001");
    std::map<std::string, std::string> values;
    const Poco::JSON::Array::Ptr pairs = status->getArray("values");
    for (std::size_t i = 0; i < pairs->size(); ++i) {
        const Poco::JSON::Object::Ptr pair = pairs->getObject(static_cast<unsigned>(i));
        values[pair->getValue<std::string>("key")] = pair->getValue<std::string>("value");
    }
    ASSERT_EQ(values.size(), 7u) << got.json;
    EXPECT_NEAR(std::stod(values["depth rate (Hz)"]), 30.0, 3.0);
    EXPECT_NEAR(std::stod(values["colour rate (Hz)"]), 30.0, 3.0);
    EXPECT_GT(std::stoll(values["frame sets"]), 30);
    EXPECT_EQ(values.count("frame sets missed"), 1u);
    EXPECT_GE(std::stoi(values["stamp offset taken afresh"]), 1);
    // The offset is the wall clock less the device's (which starts at 0): decades.
    EXPECT_GT(std::stod(values["stamp offset (s)"]), 1e9);
    // A drift is estimated only over a longer run than this: here it is a number, no more.
    EXPECT_NO_THROW(std::stod(values.at("device clock drift (ppm)")));
    EXPECT_GT(newest->getObject("header")->getObject("stamp")->getValue<long long>("sec"), 1600000000);
}

TEST_F(Ros2NodeTest, ArgumentsItCannotTakeAreRefusedWithALine) {
    const struct {
        const char* arguments;
        const char* environment;
        const char* said;
        const char* program = ROS2_EXECUTABLE;
    } cases[] = {
        {"--ros-args -r __ns:=/1bad", "", "is not a ROS namespace"},
        {"--ros-args -r __node:=9bad", "", "is not a ROS node name"},
        {"--ros-args -p frame_prefix:=bad/name", "", "is not a frame name"},
        {"--ros-args -p mount:=1,2", "", "is not six numbers"},
        {"--ros-args -p publish_points:=maybe", "", "is not true or false"},
        {"--ros-args -p jpeg_quality:=0", "", "is not a whole number from 1 to 100"},
        {"--ros-args -p compressed_depth_format:=zip", "", "compressed_depth_format 'zip' is not png or rvl"},
        {"--frobnicate", "", "unknown argument"},
        {"", "ROS_DOMAIN_ID=900", "not a domain from 0 to 232"},
        // The headless viewer's --ros2.
        {"--ros2 /1bad", "", "--ros2 needs a ROS namespace", VIEWER_EXECUTABLE},
        {"--fit --ros2 /", "", "--fit is for the window, not for --ros2", VIEWER_EXECUTABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string log = Fixtures::dataPath("ros2-refused.log");
        const int status = std::system((std::string(c.environment) + " " + quoted(c.program) + " " + c.arguments + " > " +
                                        quoted(log) + " 2>&1")
                                           .c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        std::FILE* in = std::fopen(log.c_str(), "r");
        char line[1024] = {};
        if (in != nullptr) {
            if (std::fgets(line, sizeof line, in) == nullptr) line[0] = '\0';
            std::fclose(in);
        }
        EXPECT_NE(std::string(line).find(c.said), std::string::npos) << line;
    }
}

}  // namespace
