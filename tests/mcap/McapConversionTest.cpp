// depthview-convert between ONI and MCAP, as a process: its MCAP read by @mcap/core with
// Foxglove's ROS 2 decoder, its ONI played by OpenNI's own player, and an MCAP file that
// another implementation wrote (@mcap/core's writer) taken in.
#include "Fixtures.h"
#include "McapPeer.h"
#include "RecordingContents.h"
#include "RecordingRecords.h"

#include <RecordingCheck.h>

#include <XnCppWrapper.h>

#include <Poco/JSON/Array.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kFrames = 45;

struct ToolRun {
    int status = -1;
    std::string said;  // stdout and stderr
};

// The tool as a process; `limit`, when given, is its file-size limit in bytes.
ToolRun convert(const std::string& in, const std::string& out, long limit = 0, const std::string& option = "") {
    ToolRun run;
    const std::string command = (limit > 0 ? "prlimit --fsize=" + std::to_string(limit) + " -- " : std::string()) +
                                shellQuoted(CONVERT_EXECUTABLE) + (option.empty() ? "" : " " + option) + " " +
                                shellQuoted(in) + " " + shellQuoted(out) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) run.said += line;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return run;
}

std::string fresh(const std::string& name) {
    const std::string path = Fixtures::dataPath(name);
    std::remove(path.c_str());
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

XnFieldOfView depthViewOf(const std::string& recording) {
    XnFieldOfView view{0, 0};
    xn::Context context;
    xn::Player player;
    xn::DepthGenerator depth;
    if (context.Init() == XN_STATUS_OK && context.OpenFileRecording(recording.c_str(), player) == XN_STATUS_OK &&
        context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth) == XN_STATUS_OK) {
        depth.GetFieldOfView(view);
    }
    depth.Release();
    player.Release();
    context.Release();
    return view;
}

class McapConversion : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system(("test -d " + shellQuoted(std::string(FOXGLOVE_PEER_DIR) + "/node_modules/@mcap/core")).c_str()) != 0) {
            GTEST_SKIP() << "needs @mcap/core from npm (scripts/install-deps.sh --tests)";
        }
    }
};

// ONI to MCAP and back: @mcap/core reads every frame of the MCAP with its camera, stamped
// with the device's time; the ONI made from it holds every frame of the original with the
// same samples, timestamps and field of view, and passes the check the viewer makes.
TEST_F(McapConversion, OniToMcapToOniKeepsEverySample) {
    // Through zstd chunks and through lz4 ones (--lz4), each read back by @mcap/core and by depthview.
    for (const std::string compression : {"zstd", "lz4"}) {
        SCOPED_TRACE(compression);
        const std::string original = Fixtures::writeFrameNumberedRecording("convert-numbered.oni", kFrames);
        const std::string mcap = fresh("convert-numbered-" + compression + ".mcap");
        const ToolRun there = convert(original, mcap, 0, compression == "lz4" ? "--lz4" : "");
        ASSERT_EQ(there.status, 0) << there.said;
        EXPECT_NE(there.said.find("wrote 45 depth and 45 colour frames of " + original + " to " + mcap), std::string::npos) << there.said;

        std::string said;
        const Poco::JSON::Object::Ptr file = readMcap(mcap, false, said);
        ASSERT_TRUE(file) << said;
        EXPECT_EQ(file->getObject("header")->getValue<std::string>("profile"), "ros2");
        EXPECT_EQ(file->getArray("compressions")->getElement<std::string>(0), compression);
        const Poco::JSON::Object::Ptr topics = file->getObject("topics");
        for (const char* topic : {"/camera/depth/image_raw", "/camera/depth/camera_info", "/camera/rgb/image_raw", "/camera/rgb/camera_info"}) {
            EXPECT_EQ(topics->getObject(topic)->getValue<int>("count"), kFrames) << topic;
        }
        const Poco::JSON::Object::Ptr depth = topics->getObject("/camera/depth/image_raw");
        EXPECT_TRUE(depth->getValue<bool>("ordered"));
        const Poco::JSON::Array::Ptr last = depth->getObject("last")->getArray("samples");
        EXPECT_EQ(last->getElement<int>(0) | last->getElement<int>(1) << 8, 1000 + 10 * kFrames) << "the last frame's first sample";
        const RecordingContents source = RecordingContents::read(original);
        ASSERT_TRUE(source.opened) << source.error;
        // Stamped with the device's time: the last frame's timestamp, in nanoseconds.
        EXPECT_EQ(depth->getObject("last")->getValue<double>("logTime"), static_cast<double>(source.depth.back().timestamp) * 1000);
        // A fixed-size array decodes as a typed array, which JSON writes as an object by index.
        const Poco::JSON::Object::Ptr k = topics->getObject("/camera/depth/camera_info")->getObject("first")->getObject("k");
        const XnFieldOfView view = depthViewOf(original);
        EXPECT_NEAR(k->getValue<double>("0"), 160 / std::tan(view.fHFOV / 2), 1e-6) << "fx from the field of view";

        const std::string back = fresh("convert-numbered-back-" + compression + ".oni");
        const ToolRun again = convert(mcap, back);
        ASSERT_EQ(again.status, 0) << again.said;
        EXPECT_NE(again.said.find("(from /camera/depth/image_raw and /camera/rgb/image_raw)"), std::string::npos) << again.said;
        EXPECT_EQ(again.said.find("left out"), std::string::npos) << again.said;
        const RecordingContents played = RecordingContents::read(back);
        ASSERT_TRUE(played.opened) << played.error;
        ASSERT_EQ(played.depth.size(), source.depth.size());
        ASSERT_EQ(played.colour.size(), source.colour.size());
        for (std::size_t i = 0; i < source.depth.size(); ++i) {
            EXPECT_EQ(played.depth[i].bytes, source.depth[i].bytes) << "depth frame " << i;
            EXPECT_EQ(played.depth[i].timestamp, source.depth[i].timestamp) << "depth frame " << i;
            EXPECT_EQ(played.colour[i].bytes, source.colour[i].bytes) << "colour frame " << i;
            EXPECT_EQ(played.colour[i].timestamp, source.colour[i].timestamp) << "colour frame " << i;
        }
        const XnFieldOfView kept = depthViewOf(back);
        EXPECT_NEAR(kept.fHFOV, view.fHFOV, 1e-9);
        EXPECT_NEAR(kept.fVFOV, view.fVFOV, 1e-9);
        const RecordingCheck check = checkRecording(back);
        EXPECT_TRUE(check.opens) << check.problem;
    }
}

// An MCAP file another implementation wrote (schemas and channels inside its chunks,
// depth as mono16, colour as bgr8 with padded rows, wall-clock stamps): every frame comes
// across with its samples, colour in OpenNI's RGB order, times from the first frame, and
// the field of view of its camera_info.
TEST_F(McapConversion, AnotherWritersFileBecomesARecordingThatPlays) {
    const std::string peer = fresh("convert-peer.mcap");
    ASSERT_EQ(std::system(("node " + shellQuoted(std::string(FOXGLOVE_PEER_DIR) + "/write-mcap.js") + " " + shellQuoted(peer)).c_str()), 0);
    const std::string oni = fresh("convert-peer.oni");
    const ToolRun run = convert(peer, oni);
    ASSERT_EQ(run.status, 0) << run.said;
    EXPECT_NE(run.said.find("wrote 10 depth and 10 colour frames"), std::string::npos) << run.said;
    const RecordingContents played = RecordingContents::read(oni);
    ASSERT_TRUE(played.opened) << played.error;
    EXPECT_EQ(played.depthWidth, 64);
    EXPECT_EQ(played.colourHeight, 48);
    ASSERT_EQ(played.depth.size(), 10u);
    ASSERT_EQ(played.colour.size(), 10u);
    for (int n = 1; n <= 10; ++n) {
        const auto& depth = played.depth[static_cast<std::size_t>(n - 1)];
        const auto& colour = played.colour[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(depth.timestamp, static_cast<XnUInt64>(n - 1) * 33333);
        EXPECT_EQ(colour.timestamp, static_cast<XnUInt64>(n - 1) * 33333 + 1000);
        long wrong = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                std::uint16_t sample = 0;
                std::memcpy(&sample, &depth.bytes[2 * static_cast<std::size_t>(y * 64 + x)], 2);
                const std::uint8_t* rgb = &colour.bytes[3 * static_cast<std::size_t>(y * 64 + x)];
                wrong += sample != 1000 + 10 * n + x;
                wrong += rgb[0] != n || rgb[1] != x || rgb[2] != y;
            }
        }
        EXPECT_EQ(wrong, 0) << "frame " << n;
    }
    EXPECT_NEAR(depthViewOf(oni).fHFOV, 2 * std::atan(64 / (2 * 50.0)), 1e-9);
}

// A recorder killed midway: what the streaming reader reads (its whole chunks) converts,
// and the tool says what it left out and how the rest can be kept.
TEST_F(McapConversion, ACutFileConvertsUpToItsLastWholeChunk) {
    const std::string original = Fixtures::writeFrameNumberedRecording("convert-cut.oni", 90);
    const std::string mcap = fresh("convert-cut.mcap");
    ASSERT_EQ(convert(original, mcap).status, 0);
    const std::string whole = readFile(mcap);
    const std::string cut = Fixtures::writeFile("convert-cut-short.mcap", whole.substr(0, whole.size() * 6 / 10));
    std::string said;
    const Poco::JSON::Object::Ptr streamed = readMcap(cut, true, said);
    ASSERT_TRUE(streamed) << said;
    const int depthFrames = streamed->getObject("counts")->optValue<int>("/camera/depth/image_raw", 0);
    ASSERT_GT(depthFrames, 0) << said;
    ASSERT_LT(depthFrames, 90) << said;
    const std::string oni = fresh("convert-cut.oni");
    const ToolRun run = convert(cut, oni);
    ASSERT_EQ(run.status, 0) << run.said;
    EXPECT_NE(run.said.find("left out: what follows where a record is cut short at byte"), std::string::npos) << run.said;
    EXPECT_NE(run.said.find("depthview-repair IN.mcap OUT.mcap"), std::string::npos) << run.said;
    const RecordingContents played = RecordingContents::read(oni);
    ASSERT_TRUE(played.opened) << played.error;
    EXPECT_EQ(static_cast<int>(played.depth.size()), depthFrames);
}

// What it cannot convert is refused with one line, and nothing is left behind or written
// over.
TEST_F(McapConversion, RefusesWhatItCannotConvertWithALine) {
    const std::string original = Fixtures::writeFrameNumberedRecording("convert-refused.oni", 30);
    // An ONI damaged inside: depth frame 20's record of a kind OpenNI does not know.
    std::string bytes = readFile(original);
    {
        depthview::RecordingRecords::Reader reader(original);
        depthview::RecordingRecords::Record record;
        int frames = 0;
        while (reader.next(record)) {
            if (record.type == depthview::RecordingRecords::NewData && ++frames == 20) {
                const std::uint32_t unknown = 40;
                std::memcpy(&bytes[record.position + 4], &unknown, 4);
                break;
            }
        }
    }
    const std::string damaged = Fixtures::writeFile("convert-damaged.oni", bytes);
    const std::string lz4 = fresh("convert-lz4.mcap");
    ASSERT_EQ(std::system(("node " + shellQuoted(std::string(FOXGLOVE_PEER_DIR) + "/write-mcap.js") + " " + shellQuoted(lz4) + " fake-lz4").c_str()), 0);
    const std::string bz2 = fresh("convert-bz2.mcap");
    ASSERT_EQ(std::system(("node " + shellQuoted(std::string(FOXGLOVE_PEER_DIR) + "/write-mcap.js") + " " + shellQuoted(bz2) + " fake-bz2").c_str()), 0);
    const std::string existing = Fixtures::writeFile("convert-existing.mcap", "keep me");
    struct Case {
        const char* what;
        std::string in, out;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"an ONI damaged inside", damaged, fresh("convert-damaged.mcap"), 1, "depthview-repair IN.oni OUT.oni"},
        {"not an MCAP file", Fixtures::writeFile("convert-text.mcap", "not mcap at all\n"), fresh("convert-text.oni"), 1,
         "is not an MCAP file (its first bytes are not MCAP's magic)"},
        {"lz4 chunks that are not lz4", lz4, fresh("convert-lz4.oni"), 1, "damaged (its lz4 data does not decompress)"},
        {"chunks in a compression it does not read", bz2, fresh("convert-bz2.oni"), 1,
         "compressed with bz2, which depthview does not read (zstd, lz4 or none)"},
        {"an output that exists", original, existing, 1, "the file exists, and is not overwritten"},
        {"an ONI cut short", Fixtures::truncatedCopy(original, "convert-cut-short.oni", 300000), fresh("convert-cut-oni.mcap"), 1,
         "depthview-repair IN.oni OUT.oni"},
        {"a file that is not there", Fixtures::dataPath("convert-missing.oni"), fresh("convert-missing.mcap"), 1,
         "cannot open " + Fixtures::dataPath("convert-missing.oni") + ": No such file or directory"},
        {"two recordings of one format", original, fresh("convert-same.oni"), 2, "converts IN.oni to OUT.mcap or IN.mcap to OUT.oni"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = convert(c.in, c.out);
        EXPECT_EQ(run.status, c.status) << run.said;
        EXPECT_NE(run.said.find(c.said), std::string::npos) << run.said;
        if (c.out == existing) {
            EXPECT_EQ(readFile(existing), "keep me");
        } else {
            EXPECT_EQ(std::ifstream(c.out).good(), false) << "nothing is left at " << c.out;
        }
    }
}

// A file-size limit (ulimit -f) reached midway, either way: one line naming it, status 1,
// no half-written file, and no death by SIGXFSZ.
TEST_F(McapConversion, AFileSizeLimitEndsTheConversionWithALine) {
    const std::string original = Fixtures::writeFrameNumberedRecording("convert-limit.oni", 90);
    const std::string mcap = fresh("convert-limit-whole.mcap");
    ASSERT_EQ(convert(original, mcap).status, 0);
    struct Case {
        const char* what;
        std::string in, out;
        const char* said;
    };
    const Case cases[] = {
        {"into MCAP", original, fresh("convert-limit.mcap"), "cannot write "},
        {"into ONI", mcap, fresh("convert-limit-back.oni"), "file-size limit (ulimit -f: 2048 KB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = convert(c.in, c.out, 2 << 20);
        EXPECT_EQ(run.status, 1) << run.said;
        EXPECT_NE(run.said.find(c.said), std::string::npos) << run.said;
        EXPECT_NE(run.said.find("is removed"), std::string::npos) << run.said;
        EXPECT_FALSE(std::ifstream(c.out).good()) << "nothing is left at " << c.out;
    }
}

}  // namespace
