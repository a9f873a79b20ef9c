// Repairing recordings cut short: the repaired file plays in OpenNI's own player and holds
// exactly the frames that were whole before the cut.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"
#include "RecordingContents.h"
#include "RecordingRepair.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Uncompressed, every frame's bytes its own: depth frame i all 1000 + i, colour frame i
// all i + 1. A frame is whole in a cut file exactly when its bytes are all there.
std::string distinctFramesRecording() {
    static const std::string path = [] {
        RecordingSpec spec;
        spec.frameCount = 20;
        spec.depth.width = spec.image.width = 80;
        spec.depth.height = spec.image.height = 60;
        spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
            std::fill(depth.begin(), depth.end(), static_cast<XnDepthPixel>(1000 + frame));
        };
        spec.imageFrame = [](int frame, std::vector<XnUInt8>& image) {
            std::fill(image.begin(), image.end(), static_cast<XnUInt8>(frame + 1));
        };
        return Fixtures::writeRecording("repair-source.oni", spec);
    }();
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

long fileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// How many of the frames come whole, in order, within `content`.
std::size_t wholeFrames(const std::vector<RecordingContents::Frame>& frames, const std::string& content) {
    std::size_t whole = 0;
    for (const RecordingContents::Frame& frame : frames) {
        const std::string bytes(frame.bytes.begin(), frame.bytes.end());
        if (content.find(bytes) == std::string::npos) break;
        ++whole;
    }
    return whole;
}

void expectPrefix(const std::vector<RecordingContents::Frame>& kept, const std::vector<RecordingContents::Frame>& original,
                  std::size_t count, const char* stream) {
    ASSERT_EQ(kept.size(), count) << stream;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(kept[i].bytes, original[i].bytes) << stream << " frame " << i;
        EXPECT_EQ(kept[i].timestamp, original[i].timestamp) << stream << " frame " << i;
    }
}

// Cut at many points (inside the stream set-up, inside frames, on a record's end, just
// short of the end records, whole): OpenNI refuses each cut file, and its repair plays
// with exactly the whole frames before the cut, byte for byte.
TEST(RecordingRepair, KeepsExactlyTheWholeFramesBeforeTheCut) {
    const std::string source = distinctFramesRecording();
    const RecordingContents original = RecordingContents::read(source);
    ASSERT_TRUE(original.opened) << original.error;
    ASSERT_EQ(original.depth.size(), 20u);
    const std::string content = readFile(source);
    // The first and the last frame's end, from their bytes.
    const std::string lastColour(original.colour.back().bytes.begin(), original.colour.back().bytes.end());
    const long afterLastFrame = static_cast<long>(content.rfind(lastColour) + lastColour.size());
    const long size = static_cast<long>(content.size());
    const long cuts[] = {size / 4, size / 2, size * 975 / 1000, afterLastFrame, afterLastFrame + 10, size - 1, 70000};
    for (long cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(size));
        const std::string cutFile = Fixtures::truncatedCopy(source, "repair-cut.oni", cut);
        const std::string repaired = Fixtures::dataPath("repair-repaired.oni");
        std::remove(repaired.c_str());
        EXPECT_FALSE(RecordingContents::read(cutFile).opened) << "OpenNI refuses the cut file";
        RepairReport report;
        std::string error;
        ASSERT_TRUE(repairRecording(cutFile, repaired, report, error)) << error;
        EXPECT_FALSE(report.wasWhole);
        const std::string cutContent = content.substr(0, static_cast<std::size_t>(cut));
        const std::size_t depth = wholeFrames(original.depth, cutContent);
        const std::size_t colour = wholeFrames(original.colour, cutContent);
        ASSERT_GT(depth, 0u);
        ASSERT_EQ(report.streams.size(), 2u);
        EXPECT_EQ(report.streams[0].frames, depth);
        EXPECT_EQ(report.streams[1].frames, colour);
        const RecordingContents played = RecordingContents::read(repaired);
        ASSERT_TRUE(played.opened) << played.error;
        expectPrefix(played.depth, original.depth, depth, "depth");
        expectPrefix(played.colour, original.colour, colour, "colour");
    }
}

// A whole recording is copied as it is; what holds no whole frame, or is not a
// recording, or would overwrite a file, is refused and nothing is written.
TEST(RecordingRepair, RefusesWhatItCannotRepairAndLeavesWholeFilesAlone) {
    const std::string source = distinctFramesRecording();
    const std::string copy = Fixtures::dataPath("repair-whole-copy.oni");
    std::remove(copy.c_str());
    RepairReport report;
    std::string error;
    ASSERT_TRUE(repairRecording(source, copy, report, error)) << error;
    EXPECT_TRUE(report.wasWhole);
    EXPECT_EQ(readFile(copy), readFile(source));

    const std::string noFrames = Fixtures::truncatedCopy(source, "repair-no-frames.oni", 2000);
    const std::string notARecording = Fixtures::writeFile("repair-not-oni.oni", "<OpenNI/>\n");
    struct Case {
        std::string in, out, says;
    };
    const std::string fresh = Fixtures::dataPath("repair-never-written.oni");
    std::remove(fresh.c_str());
    for (const Case& c : {Case{noFrames, fresh, "holds no whole frame before byte"},
                          Case{notARecording, fresh, "is not an OpenNI recording"},
                          Case{Fixtures::dataPath("repair-missing.oni"), fresh, "cannot open"},
                          Case{source, copy, "exists, and is not overwritten"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_FALSE(repairRecording(c.in, c.out, report, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(fileSize(fresh), -1) << "nothing written";
    }
    EXPECT_EQ(readFile(copy), readFile(source)) << "the existing file is untouched";
}

// A recording shaped like a real sensor's (OpenNI's own converter, 16zT depth and JPEG
// colour), cut at 60 %: the repair plays, its depth frames are the original's first ones
// exactly, and the grabber can seek in it.
TEST(RecordingRepair, RepairsACompressedRecordingThatTheGrabberCanSeekIn) {
#ifdef DEPTHVIEW_CROSS_BUILD
    GTEST_SKIP() << "OpenNI's converter is a program of the build machine";
#endif
    const std::string source = distinctFramesRecording();
    const std::string converted = Fixtures::dataPath("repair-converted.oni");
    std::remove(converted.c_str());
    const std::string command = "Sample-NiConvertXToONI '" + source + "' '" + converted + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const RecordingContents original = RecordingContents::read(converted);
    ASSERT_TRUE(original.opened) << original.error;
    const std::string cutFile = Fixtures::truncatedCopy(converted, "repair-converted-cut.oni", fileSize(converted) * 6 / 10);
    const std::string repaired = Fixtures::dataPath("repair-converted-repaired.oni");
    std::remove(repaired.c_str());
    RepairReport report;
    std::string error;
    ASSERT_TRUE(repairRecording(cutFile, repaired, report, error)) << error;
    const RecordingContents played = RecordingContents::read(repaired);
    ASSERT_TRUE(played.opened) << played.error;
    ASSERT_GE(played.depth.size(), 5u);
    EXPECT_LT(played.depth.size(), original.depth.size());
    EXPECT_EQ(played.depth.size(), report.streams[0].frames);
    expectPrefix(played.depth, original.depth, played.depth.size(), "depth");

    GrabberTesting::logQuietly();
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(grabber.setupWithFile(repaired));
    }
    const XnUInt32 last = grabber.getPlaybackFrameCount();
    EXPECT_EQ(last, played.depth.size());
    ASSERT_TRUE(grabber.setPaused(true));
    for (XnUInt32 frame : {last, XnUInt32{2}, last - 1}) {
        EXPECT_TRUE(grabber.seekToFrame(frame));
        EXPECT_EQ(grabber.getDepthFrameID(), frame);
        EXPECT_EQ(grabber.getDistanceAt(10, 10), static_cast<float>(1000 + frame - 1));
    }
}

// depthview-repair says what it kept, per stream; a bad input gets a message and status 1.
TEST(RecordingRepair, TheToolSaysWhatItKept) {
#ifdef DEPTHVIEW_CROSS_BUILD
    GTEST_SKIP() << "the emulated tool is not started as a process here";
#endif
    const std::string source = distinctFramesRecording();
    const std::string cutFile = Fixtures::truncatedCopy(source, "repair-tool-cut.oni", fileSize(source) / 2);
    const std::string repaired = Fixtures::dataPath("repair-tool-repaired.oni");
    std::remove(repaired.c_str());
    const std::string log = Fixtures::dataPath("repair-tool.log");
    auto run = [&](const std::string& arguments) {
        const int status = std::system((std::string(REPAIR_EXECUTABLE) + " " + arguments + " > '" + log + "' 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("'" + cutFile + "' '" + repaired + "'"), 0);
    const RecordingContents played = RecordingContents::read(repaired);
    ASSERT_TRUE(played.opened) << played.error;
    const std::string said = readFile(log);
    const std::string kept = "depthview-repair: kept " + std::to_string(played.depth.size()) + " depth frames, " +
                             std::to_string(played.colour.size()) + " colour frames (";
    EXPECT_EQ(said.rfind(kept, 0), 0u) << said;
    EXPECT_NE(said.find(" of " + std::to_string(fileSize(cutFile)) + " bytes) in " + repaired + "\n"), std::string::npos) << said;
    EXPECT_EQ(run("'" + cutFile + "' '" + repaired + "'"), 1);
    EXPECT_EQ(readFile(log), "depthview-repair: " + repaired + " exists, and is not overwritten\n");
}

}  // namespace
