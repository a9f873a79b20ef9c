// Recordings made by the built recorder process and what becomes of them: killed at any
// moment and repaired with depthview-repair, recording a recording across its loop, a process
// file-size limit. Every file is read back through OpenNI's own player, and every count a
// program prints is held against what the player reads.
#include "Fixtures.h"
#include "RecordingContents.h"
#include "ViewerProcesses.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

using namespace ViewerProcesses;

namespace {

// Frames of this many samples are numbered: every depth sample of frame i is 1000 + i, every
// colour byte i + 1 (frames counted from 0).
constexpr int kNumberedFrames = 45;  // a second and a half at 30 a second
constexpr int kWidth = 160, kHeight = 120;

std::string numberedRecording() {
    static const std::string path = [] {
        RecordingSpec spec;
        spec.frameCount = kNumberedFrames;
        spec.depth.width = spec.image.width = kWidth;
        spec.depth.height = spec.image.height = kHeight;
        spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
            std::fill(depth.begin(), depth.end(), static_cast<XnDepthPixel>(1000 + frame));
        };
        spec.imageFrame = [](int frame, std::vector<XnUInt8>& image) {
            std::fill(image.begin(), image.end(), static_cast<XnUInt8>(frame + 1));
        };
        return Fixtures::writeRecording("numbered.oni", spec);
    }();
    return path;
}

// A frame's number, or -1 when its samples are not all the same (not a whole frame).
int depthNumber(const RecordingContents::Frame& frame) {
    std::vector<XnDepthPixel> samples(frame.bytes.size() / sizeof(XnDepthPixel));
    std::memcpy(samples.data(), frame.bytes.data(), samples.size() * sizeof(XnDepthPixel));
    if (samples.empty() || std::count(samples.begin(), samples.end(), samples[0]) != static_cast<long>(samples.size())) return -1;
    return static_cast<int>(samples[0]) - 1000;
}

int colourNumber(const RecordingContents::Frame& frame) {
    const std::vector<XnUInt8>& b = frame.bytes;
    if (b.empty() || std::count(b.begin(), b.end(), b[0]) != static_cast<long>(b.size())) return -1;
    return static_cast<int>(b[0]) - 1;
}

// Each stream's frames are whole and follow each other with no gap and no repeat (the
// numbered recording's loop wraps from its last frame to its first), and their
// timestamps rise.
void expectInOrder(const std::vector<RecordingContents::Frame>& frames, int (*number)(const RecordingContents::Frame&),
                   const char* stream) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_GE(number(frames[i]), 0) << stream << " frame " << i << " is not whole";
        if (i == 0) continue;
        ASSERT_EQ(number(frames[i]), (number(frames[i - 1]) + 1) % kNumberedFrames) << stream << " frame " << i;
        ASSERT_GT(frames[i].timestamp, frames[i - 1].timestamp) << stream << " frame " << i;
    }
}

int runTool(const std::string& arguments, const std::string& log) {
    const int status = std::system((std::string(REPAIR_EXECUTABLE) + " " + arguments + " > '" + log + "' 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long fileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// What a repair said it kept: depth and colour frames, and bytes of the file.
struct Kept {
    unsigned long depth = 0, colour = 0;
    long bytes = -1;
};

bool parseKept(const std::string& said, Kept& kept) {
    std::smatch m;
    static const std::regex line("kept ([0-9]+) depth frames, ([0-9]+) colour frames \\(([0-9]+) of ([0-9]+) bytes\\)");
    if (!std::regex_search(said, m, line)) return false;
    kept.depth = std::stoul(m[1]);
    kept.colour = std::stoul(m[2]);
    kept.bytes = std::stol(m[3]);
    return true;
}

std::string nthRecordStart(const std::string& content, int n) {
    std::size_t at = 0;
    for (int i = 0; i <= n && at != std::string::npos; ++i) at = content.find(std::string("NIR\0", 4), i == 0 ? 24 : at + 1);
    return at == std::string::npos ? std::string() : content.substr(0, at);
}

// A recorder killed with SIGKILL at any moment leaves a file that depthview-repair repairs into
// one OpenNI plays with every whole frame, in order; what holds no whole frame is said to,
// and nothing is written. So are the file's cuts: mid-frame, mid-record-header, and right
// after the first stream was added.
TEST(RecordingProcess, EveryWholeFrameAKilledRecorderWroteIsRepaired) {
    const std::string source = numberedRecording();
    const std::string folder = makeViewerFolder("record-killed", "");
    const long recordBytes = kWidth * kHeight * 3 + 200;  // the largest record: a colour frame and its fields
    const int momentsMs[] = {-1, 0, 40, 250, 900, 2200};  // -1: at once, before the recorder has said anything
    for (int moment : momentsMs) {
        SCOPED_TRACE("killed " + std::to_string(moment) + " ms after recording began");
        const std::string take = folder + "/take.oni";
        const std::string repaired = folder + "/repaired.oni";
        std::remove(take.c_str());
        std::remove(repaired.c_str());
        const pid_t pid = startViewerWith(folder, {"--record", take, "--lossless", source});
        if (moment >= 0) {
            ASSERT_TRUE(waitForLine(folder + "/console.log", "Ctrl+C stops", std::chrono::seconds(10)));
            std::this_thread::sleep_for(std::chrono::milliseconds(moment));
        }
        kill(pid, SIGKILL);
        ASSERT_EQ(waitForExit(pid, std::chrono::seconds(10)), 128 + SIGKILL);
        EXPECT_FALSE(RecordingContents::read(take).opened) << "OpenNI refuses what the killed recorder left";

        const std::string log = folder + "/repair.log";
        const int status = runTool("'" + take + "' '" + repaired + "'", log);
        const std::string said = readText(log);
        Kept kept;
        if (!parseKept(said, kept)) {
            // Killed before a frame reached the file: nothing to repair, and nothing written.
            EXPECT_EQ(status, 1) << said;
            EXPECT_TRUE(said.find("holds no whole frame") != std::string::npos || said.find("cannot open") != std::string::npos)
                << said;
            EXPECT_EQ(fileSize(repaired), -1);
            EXPECT_LE(moment, 40) << "frames are written within a quarter of a second: " << said;
            continue;
        }
        EXPECT_EQ(status, 0) << said;
        EXPECT_GE(kept.bytes, fileSize(take) - recordBytes) << "no more than the last, partial record is left out";
        const RecordingContents played = RecordingContents::read(repaired);
        ASSERT_TRUE(played.opened) << played.error << "\n" << said;
        EXPECT_EQ(played.depth.size(), kept.depth);
        EXPECT_EQ(played.colour.size(), kept.colour);
        // Killed early, the file may hold a colour frame and no depth frame yet.
        ASSERT_GT(played.depth.size() + played.colour.size(), 0u) << said;
        expectInOrder(played.depth, depthNumber, "depth");
        expectInOrder(played.colour, colourNumber, "colour");
        if (moment < 900) continue;

        // The same file cut short as a power loss would, at three kinds of places.
        const std::string content = readText(take);
        struct Cut {
            const char* what;
            std::string bytes;
            bool repairs;
        };
        const std::size_t lastRecord = content.rfind(std::string("NIR\0", 4));
        const Cut cuts[] = {
            {"mid-frame", content.substr(0, content.size() - recordBytes / 2), true},
            {"mid-record-header", content.substr(0, lastRecord + 10), true},
            {"right after the depth stream was added", nthRecordStart(content, 1), false},
        };
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(cut.what);
            ASSERT_FALSE(cut.bytes.empty());
            const std::string cutFile = folder + "/cut.oni";
            std::ofstream(cutFile, std::ios::binary | std::ios::trunc) << cut.bytes;
            std::remove(repaired.c_str());
            const int cutStatus = runTool("'" + cutFile + "' '" + repaired + "'", log);
            const std::string cutSaid = readText(log);
            if (!cut.repairs) {
                EXPECT_EQ(cutStatus, 1) << cutSaid;
                EXPECT_NE(cutSaid.find("holds no whole frame"), std::string::npos) << cutSaid;
                EXPECT_EQ(fileSize(repaired), -1);
                continue;
            }
            Kept cutKept;
            ASSERT_TRUE(parseKept(cutSaid, cutKept)) << cutSaid;
            EXPECT_EQ(cutStatus, 0);
            EXPECT_LE(cutKept.depth + cutKept.colour, kept.depth + kept.colour);
            EXPECT_GE(cutKept.depth + cutKept.colour + 2, kept.depth + kept.colour) << "at most the cut record is lost";
            const RecordingContents cutPlayed = RecordingContents::read(repaired);
            ASSERT_TRUE(cutPlayed.opened) << cutPlayed.error;
            EXPECT_EQ(cutPlayed.depth.size(), cutKept.depth);
            EXPECT_EQ(cutPlayed.colour.size(), cutKept.colour);
            expectInOrder(cutPlayed.depth, depthNumber, "depth");
            expectInOrder(cutPlayed.colour, colourNumber, "colour");
        }
    }
}

// The live recorder on the virtual sensor, in OpenNI's own codecs, killed mid-recording:
// the repair plays, with the frames it counted.
TEST(RecordingProcess, AKilledSensorRecordingInOpenNIsCodecsIsRepaired) {
    const std::string folder = makeViewerFolder("record-killed-sensor", "");
    std::ifstream shipped(DEPTHVIEW_SENSOR_CONFIG);
    std::ofstream(folder + "/data/OpenNIGrabber_config.xml") << shipped.rdbuf();
    const std::string take = folder + "/take.oni";
    const std::string repaired = folder + "/repaired.oni";
    std::remove(take.c_str());
    std::remove(repaired.c_str());
    const pid_t pid = startViewerWith(folder, {"--record", take}, VIRTUAL_SENSOR_INSTALL_PATH, folder);
    ASSERT_TRUE(waitForLine(folder + "/console.log", "Ctrl+C stops", std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, SIGKILL);
    ASSERT_EQ(waitForExit(pid, std::chrono::seconds(10)), 128 + SIGKILL);
    const std::string log = folder + "/repair.log";
    EXPECT_EQ(runTool("'" + take + "' '" + repaired + "'", log), 0) << readText(log);
    Kept kept;
    ASSERT_TRUE(parseKept(readText(log), kept)) << readText(log);
    const RecordingContents played = RecordingContents::read(repaired);
    ASSERT_TRUE(played.opened) << played.error;
    EXPECT_GT(kept.depth, 0u);
    EXPECT_EQ(played.depth.size(), kept.depth);
    EXPECT_EQ(played.colour.size(), kept.colour);
    for (std::size_t i = 1; i < played.depth.size(); ++i) EXPECT_GT(played.depth[i].timestamp, played.depth[i - 1].timestamp);
}

// The viewer recording with c in its window, killed: its file repairs as the headless
// recorder's does, every frame in order.
TEST(RecordingProcess, TheViewersRecordingKilledMidwayIsRepaired) {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    XServer x;
    ASSERT_FALSE(x.display.empty());
    const std::string folder = makeViewerFolder("record-killed-viewer", numberedRecording());
    EXPECT_EQ(std::system(("rm -f '" + folder + "'/depthview-*.oni '" + folder + "'/repaired.oni").c_str()), 0);
    pid_t pid = -1;
    ASSERT_TRUE(startedWithWindow(x, folder, pid, [&] { return startViewerWith(folder, {}, nullptr, folder, x.display); }))
        << readText(folder + "/console-errors.log");
    EXPECT_EQ(x.xdotool("key c"), 0);
    ASSERT_TRUE(waitForLine(folder + "/console.log", "recording to depthview-", std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    kill(pid, SIGKILL);
    ASSERT_EQ(waitForExit(pid, std::chrono::seconds(10)), 128 + SIGKILL);
    const std::string out = readText(folder + "/console.log");
    const std::size_t at = out.find("recording to depthview-");
    const std::string name = out.substr(at + std::strlen("recording to "), out.find_first_of(" \n", at + 13) - at - 13);
    const std::string log = folder + "/repair.log";
    EXPECT_EQ(runTool("'" + folder + "/" + name + "' '" + folder + "/repaired.oni'", log), 0) << readText(log);
    Kept kept;
    ASSERT_TRUE(parseKept(readText(log), kept)) << readText(log);
    const RecordingContents played = RecordingContents::read(folder + "/repaired.oni");
    ASSERT_TRUE(played.opened) << played.error;
    EXPECT_EQ(played.depth.size(), kept.depth);
    EXPECT_GT(played.depth.size(), 10u);
    expectInOrder(played.depth, depthNumber, "depth");  // 16zT is exact below the maximum
}

// With --lossless, the window's c records uncompressed: colour comes back exact, which
// JPEG would not give, and the status line says so.
TEST(RecordingProcess, TheViewersRecordingIsUncompressedWithLossless) {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    XServer x;
    ASSERT_FALSE(x.display.empty());
    const std::string folder = makeViewerFolder("record-lossless-viewer", numberedRecording());
    EXPECT_EQ(std::system(("rm -f '" + folder + "'/depthview-*.oni").c_str()), 0);
    pid_t pid = -1;
    ASSERT_TRUE(startedWithWindow(x, folder, pid, [&] { return startViewerWith(folder, {"--lossless"}, nullptr, folder, x.display); }))
        << readText(folder + "/console-errors.log");
    EXPECT_EQ(x.xdotool("key c"), 0);
    ASSERT_TRUE(waitForLine(folder + "/console.log", ".oni (uncompressed)", std::chrono::seconds(10))) << readText(folder + "/console.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(x.xdotool("key c"), 0);
    ASSERT_TRUE(waitForLine(folder + "/console.log", "recording stopped: ", std::chrono::seconds(10)));
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(20)), 0);
    const std::string out = readText(folder + "/console.log");
    const std::size_t at = out.find("recording to depthview-");
    const std::string name = out.substr(at + std::strlen("recording to "), out.find_first_of(" \n", at + 13) - at - 13);
    const RecordingContents played = RecordingContents::read(folder + "/" + name);
    ASSERT_TRUE(played.opened) << played.error;
    EXPECT_GT(played.colour.size(), 10u);
    expectInOrder(played.colour, colourNumber, "colour");
}

unsigned long printedCount(const std::string& out, const char* stream) {
    std::smatch m;
    const std::regex line(std::string("wrote ([0-9]+) depth frames and ([0-9]+) colour frames to"));
    if (!std::regex_search(out, m, line)) return 0;
    return std::stoul(m[std::string(stream) == "depth" ? 1 : 2]);
}

// Recording a recording for three times its length, in both codecs: every frame printed
// is in the file, in order across each loop, with timestamps that keep rising at the
// recorded rate.
TEST(RecordingProcess, RecordingARecordingKeepsEveryFrameAcrossItsLoops) {
    const std::string source = numberedRecording();
    const std::string folder = makeViewerFolder("record-loop", "");
    for (const char* codec : {"--lossless", ""}) {
        SCOPED_TRACE(*codec ? codec : "compressed");
        const std::string take = folder + "/loop.oni";
        std::remove(take.c_str());
        std::vector<std::string> arguments{"--record", take, "--seconds", "4.5"};
        if (*codec) arguments.push_back(codec);
        arguments.push_back(source);
        const pid_t pid = startViewerWith(folder, arguments);
        ASSERT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0) << readText(folder + "/console-errors.log");
        const std::string out = readText(folder + "/console.log");
        const RecordingContents played = RecordingContents::read(take);
        ASSERT_TRUE(played.opened) << played.error;
        EXPECT_EQ(played.depth.size(), printedCount(out, "depth")) << out;
        EXPECT_EQ(played.colour.size(), printedCount(out, "colour")) << out;
        EXPECT_GT(played.depth.size(), static_cast<std::size_t>(2 * kNumberedFrames)) << "it ran past two loops: " << out;
        expectInOrder(played.depth, depthNumber, "depth");
        if (*codec) expectInOrder(played.colour, colourNumber, "colour");  // JPEG is not exact
        const double period = static_cast<double>(played.depth.back().timestamp - played.depth.front().timestamp) /
                              static_cast<double>(played.depth.size() - 1);
        EXPECT_NEAR(period, 1e6 / 30, 1e6 / 30 * 0.05) << "microseconds a frame, as recorded";
    }
}

// Under a file-size limit (ulimit -f) the recording stops as on a full disk: one line
// naming the limit, exit status 1, and a file that plays with the frames printed.
TEST(RecordingProcess, AFileSizeLimitStopsTheRecordingAndTheFilePlays) {
    const std::string source = numberedRecording();
    const std::string folder = makeViewerFolder("record-limit", "");
    const std::string take = folder + "/limited.oni";
    std::remove(take.c_str());
    ChildLaunch launch;
    // 2 MB: about twenty lossless frames of both streams
    launch.command = {"prlimit", "--fsize=" + std::to_string(2u << 20), "--", folder + "/depthview", "--record", take,
                      "--lossless", "--seconds", "20", source};
    launch.standardOutput = folder + "/console.log";
    launch.standardError = folder + "/console-errors.log";
    const pid_t pid = startChild(launch);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(30)), 1) << "ended by the limit, not killed by SIGXFSZ";
    const std::string errors = readText(folder + "/console-errors.log");
    EXPECT_NE(errors.find("file-size limit"), std::string::npos) << errors;
    const std::string out = readText(folder + "/console.log");
    const RecordingContents played = RecordingContents::read(take);
    ASSERT_TRUE(played.opened) << played.error;
    EXPECT_GT(played.depth.size(), 0u);
    EXPECT_EQ(played.depth.size(), printedCount(out, "depth")) << out;
    EXPECT_EQ(played.colour.size(), printedCount(out, "colour")) << out;
    EXPECT_LE(fileSize(take), 2l << 20);
}

}  // namespace
