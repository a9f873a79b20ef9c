// depthview --foxglove against Foxglove's own client (npm's @foxglove/ws-protocol) and
// ROS 2 decoder (@foxglove/rosmsg2-serialization), each channel decoded from the schema
// the server advertised: what Foxglove itself does with it.
#include "CompressedDepth.h"
#include "Fixtures.h"
#include "ViewerProcesses.h"

#include <Poco/Base64Decoder.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <XnCppWrapper.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ViewerProcesses;

// Bounds the numbers the tests accept: the first depth sample runs from 1010 (frame 1) to 1900
// (frame 90), and a frame number still fits in colour's single byte.
constexpr int kFrames = 90;

// Depth sample i of frame n (from 1) is 1000 + 10 n + (i % 320) % 7; colour's first byte is n.
std::string numberedRecording() {
    // Written on the first call only, then reused: every viewer here, and the OpenNI context the
    // stream test opens itself, read the same file.
    static const std::string path = Fixtures::writeFrameNumberedRecording("foxglove-numbered.oni", kFrames);
    return path;
}

// Keeps the shell from acting on characters such as ? and & in a URL or path. The text must not
// contain a single quote itself, which would end the quoting.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A headless viewer with --foxglove on a free port (and `extra`), stopped with SIGTERM.
struct Viewer {
    // -1 while no process is held: before the start and again after stop().
    pid_t pid = -1;
    // Stays 0 until the console names the port, so a test that finds 0 knows the viewer never
    // began serving.
    unsigned short port = 0;
    std::string folder;
    Viewer(const std::string& name, const std::vector<std::string>& extra) {
        folder = makeViewerFolder(name, "");
        std::vector<std::string> arguments = {"--foxglove", "127.0.0.1:0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The recording comes last, after the options in `extra`, so that no option takes it for
        // its value.
        arguments.push_back(numberedRecording());
        pid = startViewerWith(folder, arguments, nullptr, folder);
        // Port 0 leaves the choice to the system, so the console line is where the real number is
        // learnt. The slash after the digits matters: without it, a line caught half written could
        // yield 412 for 41235.
        const std::regex said("serving Foxglove on ws://127.0.0.1:([0-9]+)/");
        // Up to 1000 looks 20 ms apart, about 20 seconds in all. Running out is no error here; the
        // port just remains 0 for the caller to assert on.
        for (int i = 0; i < 1000 && port == 0; ++i) {
            std::smatch m;
            const std::string out = readText(folder + "/console.log");
            if (std::regex_search(out, m, said)) {
                port = static_cast<unsigned short>(std::stoi(m[1]));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ~Viewer() { stop(); }
    int stop() {
        // Lets the destructor run after a test has already called stop(). The guard must come
        // before kill, for which -1 means every process the user may signal and 0 means the
        // caller's whole process group.
        if (pid <= 0) return -1;
        kill(pid, SIGTERM);
        const int status = waitForExit(pid, std::chrono::seconds(20));
        pid = -1;
        return status;
    }
    std::string console() const { return readText(folder + "/console.log") + readText(folder + "/console-errors.log"); }
    // A query brings its own question mark, as in url("?token=sesame").
    std::string url(const std::string& query = "") const { return "ws://127.0.0.1:" + std::to_string(port) + "/" + query; }
};

// Gives back the command's standard output alone; its exit status is dropped. If the shell can't
// be started the result is empty, which parsed() turns into null, so callers see one kind of
// failure.
std::string run(const std::string& command) {
    FILE* out = popen(command.c_str(), "r");
    std::string all;
    if (out == nullptr) return all;
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) all += buffer;
    pclose(out);
    return all;
}

// The arguments go in unquoted on purpose, so the shell splits them into separate words: topics,
// and options such as take:30. The timeout ends a client that hangs, which would otherwise block
// run() for good.
std::string clientCommand(const std::string& url, const std::string& arguments) {
    return "timeout 60 node " + quoted(std::string(FOXGLOVE_PEER_DIR) + "/client.js") + " " + quoted(url) + " 20 " + arguments;
}

Poco::JSON::Object::Ptr parsed(const std::string& output) {
    // Skips whatever was printed before the summary and parses that one line. With no newline
    // after it, the length wraps to a huge number and substr stops at the end of the text. Output
    // without a summary gives null, which the tests assert on before using it.
    const std::size_t at = output.find("{\"serverInfo\"");
    if (at == std::string::npos) return nullptr;
    Poco::JSON::Parser parser;
    return parser.parse(output.substr(at, output.find('\n', at) - at)).extract<Poco::JSON::Object::Ptr>();
}

std::vector<std::uint8_t> fromBase64(const std::string& text) {
    std::istringstream in(text);
    Poco::Base64Decoder decoder(in);
    // Stream buffer iterators take each byte as it is; formatted ones would skip bytes that look
    // like white space, such as 0x0A, and damage the image.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(decoder), std::istreambuf_iterator<char>());
}

int littleEndian16(const Poco::JSON::Array::Ptr& bytes, unsigned at) {
    // The shift binds tighter than the or: bytes 242 and 3 give 242 | 768 = 1010, the first depth
    // sample of frame 1.
    return bytes->getElement<int>(at) | bytes->getElement<int>(at + 1) << 8;
}

class FoxgloveServer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no viewer is started on a
        // machine without the npm package.
        if (std::system(("test -d " + quoted(std::string(FOXGLOVE_PEER_DIR) + "/node_modules/@foxglove/ws-protocol")).c_str()) != 0) {
            GTEST_SKIP() << "needs Foxglove's client from npm (scripts/install-deps.sh --tests)";
        }
    }
};

// Every channel advertised with its ROS 2 schema, and each stream decoded as Foxglove
// decodes it: the recording's exact samples in depth, colour and compressedDepth, a JPEG,
// camera_info from the field of view, points on their pixels' rays, and the static
// transforms, which a subscriber gets at once.
TEST_F(FoxgloveServer, FoxglovesClientDecodesEveryStream) {
    Viewer viewer("foxglove-streams", {});
    ASSERT_NE(viewer.port, 0) << viewer.console();
    const std::string output = run(clientCommand(viewer.url(),
                                                 "/camera/depth/image_raw /camera/rgb/image_raw /camera/depth/camera_info "
                                                 "/camera/depth/image_raw/compressedDepth /camera/rgb/image_raw/compressed "
                                                 "/camera/depth/points /tf_static"));
    const Poco::JSON::Object::Ptr summary = parsed(output);
    ASSERT_TRUE(summary) << output << viewer.console();
    EXPECT_EQ(summary->getObject("serverInfo")->getValue<std::string>("name"), "depthview");

    std::set<std::string> channels;
    const Poco::JSON::Array::Ptr advertised = summary->getArray("channels");
    for (std::size_t i = 0; i < advertised->size(); ++i) {
        const Poco::JSON::Object::Ptr c = advertised->getObject(static_cast<unsigned>(i));
        EXPECT_EQ(c->getValue<std::string>("encoding"), "cdr");
        EXPECT_EQ(c->getValue<std::string>("schemaEncoding"), "ros2msg");
        // Topic and schema name are joined into one entry, so a right topic under a wrong schema
        // counts as missing. Channels beyond the expected ones are accepted.
        channels.insert(c->getValue<std::string>("topic") + " " + c->getValue<std::string>("schemaName"));
    }
    for (const char* expected : {"/camera/depth/image_raw sensor_msgs/msg/Image", "/camera/rgb/image_raw sensor_msgs/msg/Image",
                                 "/camera/depth/camera_info sensor_msgs/msg/CameraInfo",
                                 "/camera/rgb/camera_info sensor_msgs/msg/CameraInfo",
                                 "/camera/depth/points sensor_msgs/msg/PointCloud2",
                                 "/camera/depth/image_raw/compressedDepth sensor_msgs/msg/CompressedImage",
                                 "/camera/rgb/image_raw/compressed sensor_msgs/msg/CompressedImage",
                                 "/tf_static tf2_msgs/msg/TFMessage"}) {
        EXPECT_EQ(channels.count(expected), 1u) << expected;
    }

    const Poco::JSON::Object::Ptr received = summary->getObject("received");
    const Poco::JSON::Array::Ptr depths = received->getArray("/camera/depth/image_raw");
    ASSERT_EQ(depths->size(), 3u) << output;
    for (std::size_t m = 0; m < depths->size(); ++m) {
        const Poco::JSON::Object::Ptr image = depths->getObject(static_cast<unsigned>(m));
        EXPECT_EQ(image->getValue<std::string>("encoding"), "16UC1");
        EXPECT_EQ(image->getValue<int>("width"), 320);
        EXPECT_EQ(image->getValue<int>("step"), 640);
        EXPECT_EQ(image->getObject("header")->getValue<std::string>("frame_id"), "camera_depth_optical_frame");
        const Poco::JSON::Array::Ptr bytes = image->getArray("samples");
        // Which frame arrives depends on when the client subscribed, so the frame is worked out
        // from the first sample, whose column term is 0: 1230 means frame 23. The other samples
        // are then checked against that frame.
        const int frame = (littleEndian16(bytes, 0) - 1000) / 10;
        ASSERT_TRUE(frame >= 1 && frame <= kFrames) << littleEndian16(bytes, 0);
        for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(littleEndian16(bytes, 2 * i), 1000 + 10 * frame + static_cast<int>(i % 7));
        // The message's stamp is the header's.
        const Poco::JSON::Object::Ptr stamp = image->getObject("header")->getObject("stamp");
        // Nanosecond counts as large as present-day epoch times don't fit a double exactly (near
        // 1.7e18 its steps are 256), hence the slack of 1000 ns.
        EXPECT_NEAR(image->getValue<double>("stamp"), stamp->getValue<double>("sec") * 1e9 + stamp->getValue<double>("nanosec"), 1e3);
    }
    const Poco::JSON::Object::Ptr colour = received->getArray("/camera/rgb/image_raw")->getObject(0);
    EXPECT_EQ(colour->getValue<std::string>("encoding"), "rgb8");
    // Three bytes a pixel: byte 4 is pixel 1, channel 1.
    EXPECT_EQ(colour->getArray("samples")->getElement<int>(4), 1) << "the second pixel's green is its column";

    const Poco::JSON::Array::Ptr packed = received->getArray("/camera/depth/image_raw/compressedDepth");
    ASSERT_GE(packed->size(), 1u);
    const std::vector<std::uint8_t> png = fromBase64(packed->getObject(0)->getValue<std::string>("base64"));
    const int packedFrame = CompressedDepth::frameNumber(CompressedDepth::decode(png.data(), png.size()));
    EXPECT_TRUE(packedFrame >= 1 && packedFrame <= kFrames) << png.size() << " bytes";
    const std::vector<std::uint8_t> jpeg = fromBase64(received->getArray("/camera/rgb/image_raw/compressed")->getObject(0)->getValue<std::string>("base64"));
    ASSERT_GT(jpeg.size(), 2u);
    // FF D8 is the marker that opens every JPEG.
    EXPECT_TRUE(jpeg[0] == 0xFF && jpeg[1] == 0xD8);

    const Poco::JSON::Object::Ptr k = received->getArray("/camera/depth/camera_info")->getObject(0)->getObject("k");
    // The field of view is read from the recording through a separate OpenNI context, so the
    // expected focal length doesn't come from the viewer under test. The angles are copied into
    // `view` and outlive the context's release.
    xn::Context context;
    context.Init();
    xn::Player player;
    context.OpenFileRecording(numberedRecording().c_str(), player);
    xn::DepthGenerator depthNode;
    context.FindExistingNode(XN_NODE_TYPE_DEPTH, depthNode);
    XnFieldOfView view{0, 0};
    depthNode.GetFieldOfView(view);
    context.Release();
    // Focal length in pixels is half the width over the tangent of half the angle: a 90 degree
    // view would give 160. The matrix arrives as an object keyed by index, hence the string "0".
    EXPECT_NEAR(k->getValue<double>("0"), 160.0 / std::tan(view.fHFOV / 2), 1e-6);
    // The optical centre is (320 - 1) / 2, midway between columns 159 and 160.
    EXPECT_NEAR(k->getValue<double>("2"), 159.5, 1e-9);

    const Poco::JSON::Object::Ptr cloud = received->getArray("/camera/depth/points")->getObject(0);
    EXPECT_EQ(cloud->getValue<int>("width"), 320);
    EXPECT_EQ(cloud->getValue<int>("point_step"), 12);
    std::uint8_t raw[12];
    for (unsigned i = 0; i < 12; ++i) raw[i] = static_cast<std::uint8_t>(cloud->getArray("samples")->getElement<int>(i));
    float xyz[3];
    std::memcpy(xyz, raw, sizeof xyz);
    // Depth is in metres as a float, so it is rounded back to millimetres before the exact test:
    // the first pixel of frame n lies at 1000 + 10 n, such as 1.23 m for frame 23.
    const long millimetres = std::lround(xyz[2] * 1000.0f);
    EXPECT_TRUE(millimetres % 10 == 0 && millimetres >= 1010 && millimetres <= 1000 + 10 * kFrames) << xyz[2];
    // The first point belongs to column 0, which is 159.5 pixels left of the centre, so its x is
    // negative and grows with depth.
    EXPECT_NEAR(xyz[0], -159.5 * xyz[2] / k->getValue<double>("0"), 1e-5);

    const Poco::JSON::Array::Ptr tf = received->getArray("/tf_static");
    ASSERT_EQ(tf->size(), 1u) << output;
    EXPECT_EQ(tf->getObject(0)->getArray("transforms")->size(), 4u);
    EXPECT_EQ(viewer.stop(), 0) << viewer.console();
}

// Two clients of one channel get the same bytes for a frame (serialised once); one that
// unsubscribes gets nothing more; and the same sensor records and serves browsers at once.
TEST_F(FoxgloveServer, ClientsShareEachFrameAndUnsubscribingStopsIt) {
    const std::string out = Fixtures::dataPath("foxglove-recording.oni");
    // A file left by an earlier run must not pass for this run's recording.
    std::remove(out.c_str());
    Viewer viewer("foxglove-clients", {"--record", out, "--seconds", "12", "--serve", "127.0.0.1:0"});
    ASSERT_NE(viewer.port, 0) << viewer.console();
    const std::string first = Fixtures::dataPath("foxglove-first.json"), second = Fixtures::dataPath("foxglove-second.json");
    // A second of frames each, so that two clients started together share some even when
    // one of them starts a few frames later (under the sanitizers).
    const std::string both = clientCommand(viewer.url(), "/camera/depth/image_raw then-unsubscribe take:30") + " > " +
                             quoted(first) + " & " + clientCommand(viewer.url(), "/camera/depth/image_raw take:30") + " > " +
                             quoted(second) + "; wait";
    // The first client runs in the background beside the second, and the closing wait holds the
    // shell until both files are complete. Both outputs are redirected, so the summaries are read
    // from the files and not from run().
    run(both);
    const Poco::JSON::Object::Ptr a = parsed(readText(first)), b = parsed(readText(second));
    ASSERT_TRUE(a && b) << readText(first) << readText(second) << viewer.console();
    std::map<double, std::string> bytesByStamp;
    for (const auto& summary : {a, b}) {
        const Poco::JSON::Array::Ptr images = summary->getObject("received")->getArray("/camera/depth/image_raw");
        ASSERT_EQ(images->size(), 30u);
        for (std::size_t i = 0; i < images->size(); ++i) {
            const Poco::JSON::Object::Ptr image = images->getObject(static_cast<unsigned>(i));
            // The stamp identifies a frame across the two clients. emplace leaves an existing
            // entry alone, so a stamp seen before brings the earlier hash back for comparison.
            const auto inserted = bytesByStamp.emplace(image->getValue<double>("stamp"), image->getValue<std::string>("sha256"));
            if (!inserted.second) {
                EXPECT_EQ(inserted.first->second, image->getValue<std::string>("sha256"));
            }
        }
    }
    // Two clients with 30 images make 60 entries if no stamp repeats. Without this check the hash
    // comparison above might never have run and the test would still pass.
    EXPECT_LT(bytesByStamp.size(), 60u) << "the two clients shared no frame";
    EXPECT_EQ(a->getValue<int>("afterUnsubscribe"), 0) << "messages kept coming after unsubscribing";

    EXPECT_EQ(viewer.stop(), 0) << viewer.console();
    // Read after stop(), so that lines the viewer prints while shutting down are included.
    const std::string said = viewer.console();
    EXPECT_NE(said.find("serving on http://127.0.0.1:"), std::string::npos) << said;
    const std::size_t wrote = said.find("wrote ");
    ASSERT_NE(wrote, std::string::npos) << said;
    // The number starts 6 characters on, right after "wrote ".
    EXPECT_GT(std::atoi(said.c_str() + wrote + 6), 10) << said;
    std::remove(out.c_str());
}

// What is not a Foxglove client gets a status and nothing else: without the token, a
// plain HTTP request, a WebSocket of another protocol.
TEST_F(FoxgloveServer, RefusesWhatIsNotAFoxgloveClientWithTheToken) {
    // Set just around the start, since the viewer takes its environment from this process; unset
    // at once so that viewers started by later tests don't require the token.
    setenv("DEPTHVIEW_TOKEN", "sesame", 1);
    Viewer viewer("foxglove-token", {});
    unsetenv("DEPTHVIEW_TOKEN");
    ASSERT_NE(viewer.port, 0) << viewer.console();
    // Written by hand: Poco's client session would put its own Connection header in.
    const auto status = [&](const std::string& path, bool upgrade, const std::string& protocol) {
        Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", viewer.port));
        socket.setReceiveTimeout(Poco::Timespan(10, 0));
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (upgrade) {
            request += "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
            if (!protocol.empty()) request += "Sec-WebSocket-Protocol: " + protocol + "\r\n";
        }
        request += "\r\n";
        socket.sendBytes(request.data(), static_cast<int>(request.size()));
        // Zeroed, and filled to at most 63 bytes, so atoi always meets a terminator.
        char reply[64] = {};
        int got = 0;
        // TCP may deliver the status line in pieces. Twelve bytes are enough: nine for "HTTP/1.1 "
        // and three for the code. A connection closed sooner gives -1, which matches none of the
        // expected codes.
        while (got < 12) {
            const int n = socket.receiveBytes(reply + got, static_cast<int>(sizeof reply) - 1 - got);
            if (n <= 0) break;
            got += n;
        }
        return got >= 12 ? std::atoi(reply + 9) : -1;  // "HTTP/1.1 101 ..."
    };
    // The requests differ from the accepted one at the end in a single respect or two: token
    // absent, token wrong, no upgrade, other protocol. A missing or wrong token is told apart
    // (403) from a request of the wrong kind (400).
    EXPECT_EQ(status("/", true, "foxglove.websocket.v1"), 403);
    EXPECT_EQ(status("/?token=wrong", true, "foxglove.websocket.v1"), 403);
    EXPECT_EQ(status("/?token=sesame", false, ""), 400);
    EXPECT_EQ(status("/?token=sesame", true, "chat"), 400);
    EXPECT_EQ(status("/?token=sesame", true, "foxglove.websocket.v1"), 101);
    // After the refusals, the real client must still be served by the same viewer with the token
    // in its URL.
    const Poco::JSON::Object::Ptr summary = parsed(run(clientCommand(viewer.url("?token=sesame"), "/camera/depth/camera_info")));
    ASSERT_TRUE(summary) << viewer.console();
    EXPECT_EQ(summary->getObject("received")->getArray("/camera/depth/camera_info")->size(), 3u);
    EXPECT_EQ(viewer.stop(), 0) << viewer.console();
}

}  // namespace
