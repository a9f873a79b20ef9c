// Repairing recordings cut short: the repaired file plays in OpenNI's own player and holds
// exactly the frames that were whole before the cut.
#include "ChildProcess.h"
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"
#include "RecordingContents.h"
#include "RecordingRecords.h"
#include "RecordingRepair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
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

// The records of a file, and the frames among them of the stream of a node type (2 depth,
// 3 image).
struct Records {
    std::vector<depthview::RecordingRecords::Record> all;
    std::vector<std::size_t> frameIndexes(std::uint32_t type) const {
        std::uint32_t id = 0;
        for (const auto& r : all) {
            if (r.type != depthview::RecordingRecords::NodeAdded) continue;
            const auto nameLength = depthview::RecordingRecords::readAt<std::uint32_t>(r.fields, 0);
            if (depthview::RecordingRecords::readAt<std::uint32_t>(r.fields, 4 + nameLength) == type) id = r.nodeId;
        }
        std::vector<std::size_t> frames;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].type == depthview::RecordingRecords::NewData && all[i].nodeId == id) frames.push_back(i);
        }
        return frames;
    }
};

Records recordsOf(const std::string& path) {
    Records records;
    depthview::RecordingRecords::Reader reader(path);
    depthview::RecordingRecords::Record record;
    while (reader.next(record)) records.all.push_back(record);
    return records;
}

template <class T>
void put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(&bytes[at], &value, sizeof value);
}

// Damaged inside, the file ends before its first damaged record: the frames before it are
// kept byte for byte and play, the tool says how many it dropped and why, and nothing
// after the damage is trusted (a map size it declares least of all).
TEST(RecordingRepair, DamageInsideEndsTheFileBeforeIt) {
    const std::string source = distinctFramesRecording();
    const Records records = recordsOf(source);
    const RecordingContents original = RecordingContents::read(source);
    ASSERT_TRUE(original.opened) << original.error;
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::size_t damagedRecord;      // its index among the records
        unsigned long long framesLeft;  // in the damaged file
        const char* said;
    };
    const auto& frameRecord = [&](std::uint32_t type, int n) { return records.frameIndexes(type).at(static_cast<std::size_t>(n)); };
    // The frames of a stream that come before a record (OpenNI's recorder writes a set's
    // depth and colour in either order).
    const auto& framesBefore = [&](std::uint32_t type, std::size_t record) {
        unsigned long long before = 0;
        for (std::size_t i : records.frameIndexes(type)) before += i < record;
        return before;
    };
    const Case cases[] = {
        {"colour frame 8 with a byte of its fields taken for its payload", [&](std::string& f) {
             const auto& r = records.all[frameRecord(3, 7)];
             put(f, r.position + 12, r.fieldsSize - 1);
             put(f, r.position + 16, r.payloadSize + 1);
         }, frameRecord(3, 7), 40, "a record is cut short"},
        {"depth frame 11 of an unknown record type",
         [&](std::string& f) { put(f, records.all[frameRecord(2, 10)].position + 4, std::uint32_t{40}); }, frameRecord(2, 10),
         39, "a record of a kind OpenNI does not know"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = readFile(source);
        c.damage(file);
        const std::string damaged = Fixtures::writeFile("repair-damaged-" + std::to_string(index) + ".oni", file);
        const std::string repaired = Fixtures::dataPath("repair-damaged-" + std::to_string(index++) + "-repaired.oni");
        std::remove(repaired.c_str());
        RepairReport report;
        std::string error;
        ASSERT_TRUE(repairRecording(damaged, repaired, report, error)) << error;
        EXPECT_FALSE(report.wasWhole);
        EXPECT_NE(report.damage.find(c.said), std::string::npos) << report.damage;
        ASSERT_EQ(report.streams.size(), 2u);
        const unsigned long long depthKept = framesBefore(2, c.damagedRecord), colourKept = framesBefore(3, c.damagedRecord);
        unsigned long long depthReported = 0, colourReported = 0;
        for (const RepairReport::Stream& stream : report.streams) {
            (stream.type == 2 ? depthReported : colourReported) += stream.frames;
        }
        EXPECT_EQ(depthReported, depthKept);
        EXPECT_EQ(colourReported, colourKept);
        EXPECT_EQ(depthReported + colourReported + report.droppedFrames, c.framesLeft) << "every frame counted";
        const RecordingContents played = RecordingContents::read(repaired);
        ASSERT_TRUE(played.opened) << played.error;
        expectPrefix(played.depth, original.depth, depthKept, "depth");
        expectPrefix(played.colour, original.colour, colourKept, "colour");
    }
}

// A file that declares a map no sensor sends (4294967295 x 1) is refused at once, in
// little memory: the repair trusts nothing from the damage on, so nothing allocates it.
TEST(RecordingRepair, AnImpossibleMapIsRefusedInLittleMemory) {
#ifdef DEPTHVIEW_CROSS_BUILD
    GTEST_SKIP() << "the emulated tool is not started as a process here";
#endif
    const std::string source = distinctFramesRecording();
    std::string file = readFile(source);
    for (const auto& r : recordsOf(source).all) {
        std::size_t valueAt = 0;
        if (r.type == depthview::RecordingRecords::GeneralProperty &&
            depthview::RecordingRecords::propertyName(r, valueAt) == "xnMapOutputMode") {
            put(file, r.position + depthview::RecordingRecords::kRecordHeaderSize + valueAt + 4, std::uint32_t{4294967295u});
            put(file, r.position + depthview::RecordingRecords::kRecordHeaderSize + valueAt + 8, std::uint32_t{1});
        }
    }
    const std::string damaged = Fixtures::writeFile("repair-huge-map.oni", file);
    const std::string repaired = Fixtures::dataPath("repair-huge-map-repaired.oni");
    std::remove(repaired.c_str());
    const std::string log = Fixtures::dataPath("repair-huge-map.log");
    // The tool as a process, its largest resident size from the kernel (wait4's rusage).
    ChildLaunch launch;
    launch.command = {REPAIR_EXECUTABLE, damaged, repaired};
    launch.standardOutput = launch.standardError = log;
    const pid_t tool = startChild(launch);
    ASSERT_GE(tool, 0);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(tool, &status, 0, &usage), tool);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = readFile(log);
    EXPECT_NE(said.find("declares a map of 4294967295 x 1 pixels"), std::string::npos) << said;
    EXPECT_LT(usage.ru_maxrss, 100L * 1024) << "kilobytes at most; " << said;
    EXPECT_EQ(fileSize(repaired), -1);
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
