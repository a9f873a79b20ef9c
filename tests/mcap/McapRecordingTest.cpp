// depthview --record NAME.mcap, read by an MCAP implementation that is not ours
// (@mcap/core's indexed and streaming readers, with @mcap/support's zstd) and decoded
// with Foxglove's ROS 2 decoder from the schemas in the file.
#include "Fixtures.h"
#include "McapPeer.h"
#include "ViewerProcesses.h"
#include "XServer.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace ViewerProcesses;

// These tests run the real depthview program on a frame-numbered recording, then check the MCAP
// file it leaves by reading it back through readMcap. Counts the viewer prints to console.log are
// compared with counts the reader finds, and sample values are turned back into frame numbers, so
// a lost, torn or invented frame shows up. Finished files go through the indexed reader, and files
// cut short go through the streaming one. Each take is removed before its recording starts,
// because the viewer refuses a file that exists. kFrames is both the length of the source
// recording and the highest frame number an image may decode to.
constexpr int kFrames = 90;

// Depth sample i of frame n (from 1) is 1000 + 10 n + (i % 320) % 7; colour's first byte is n.
std::string numberedRecording() {
    // The static local makes the first call write the recording; later calls in the same process
    // get the same path back without writing again.
    static const std::string path = Fixtures::writeFrameNumberedRecording("mcap-numbered.oni", kFrames);
    return path;
}

// Recovers the frame number from the first six depth samples, or gives -1 when they do not rise by
// one per pixel. For frame 3 the first two bytes are 6 and 4, so the first sample is 6 + 1024 =
// 1030, the next must be 1031, and (1030 - 1000) / 10 = 3. An all-zero image gives -1, as its
// second sample is not 1. Callers check for at least 1, so -1 fails there.
int depthFrameOf(const Poco::JSON::Object::Ptr& image) {
    const Poco::JSON::Array::Ptr bytes = image->getArray("samples");
    // Samples are little-endian pairs of bytes; the shift binds tighter than the or, so just the
    // second byte is moved up.
    const int first = bytes->getElement<int>(0) | bytes->getElement<int>(1) << 8;
    for (unsigned i = 0; i < 6; ++i) {
        const int sample = bytes->getElement<int>(2 * i) | bytes->getElement<int>(2 * i + 1) << 8;
        if (sample != first + static_cast<int>(i % 7)) return -1;
    }
    return (first - 1000) / 10;
}

// Skips the tests when the npm package the reader script needs is not installed. A skip raised in
// SetUp keeps the test body from running.
class McapRecording : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system(("test -d " + shellQuoted(std::string(FOXGLOVE_PEER_DIR) + "/node_modules/@mcap/core")).c_str()) != 0) {
            GTEST_SKIP() << "needs @mcap/core from npm (scripts/install-deps.sh --tests)";
        }
    }
};

// A recording of a few seconds: the ROS 2 profile's schemas and channels, the counts the
// viewer printed in the statistics, each frame's exact samples, times in order, and a chunk
// for about each second.
TEST_F(McapRecording, TheIndexedReaderFindsEveryFrameItWasToldOf) {
    // In zstd chunks (the default) and in lz4 ones (--lz4), which @mcap/support decompresses.
    for (const std::string compression : {"zstd", "lz4"}) {
        SCOPED_TRACE(compression);
        const std::string folder = makeViewerFolder("mcap-take-" + compression, "");
        const std::string take = folder + "/take.mcap";
        // A file left by an earlier run would make the viewer exit with status 1 instead of
        // recording.
        std::remove(take.c_str());
        std::vector<std::string> arguments = {"--record", take, "--seconds", "4", numberedRecording()};
        if (compression == "lz4") arguments.insert(arguments.begin(), "--lz4");
        const pid_t viewer = startViewerWith(folder, arguments);
        // With --seconds the viewer ends by itself, so the file is closed before anything reads
        // it.
        ASSERT_EQ(waitForExit(viewer, std::chrono::seconds(60)), 0) << readText(folder + "/console-errors.log");
        const std::string console = readText(folder + "/console.log");
        std::smatch wrote;
        // The matches point into console, which must stay alive and unchanged until the numbers
        // are taken out.
        ASSERT_TRUE(std::regex_search(console, wrote, std::regex("wrote ([0-9]+) depth frames and ([0-9]+) colour frames to ")))
            << console;
        const int depthFrames = std::stoi(wrote[1]), colourFrames = std::stoi(wrote[2]);
        // A floor on the count, so that the equalities below cannot pass on an empty recording.
        EXPECT_GT(depthFrames, 30);

        std::string said;
        const Poco::JSON::Object::Ptr file = readMcap(take, false, said);
        ASSERT_TRUE(file) << said;
        EXPECT_EQ(file->getObject("header")->getValue<std::string>("profile"), "ros2");
        const Poco::JSON::Array::Ptr schemas = file->getArray("schemas");
        for (std::size_t i = 0; i < schemas->size(); ++i) {
            EXPECT_EQ(schemas->getObject(static_cast<unsigned>(i))->getValue<std::string>("encoding"), "ros2msg");
        }
        // The statistics key their counts by channel id, written as text, so topics are mapped to
        // ids first.
        std::map<std::string, int> channelIds;
        const Poco::JSON::Array::Ptr channels = file->getArray("channels");
        for (std::size_t i = 0; i < channels->size(); ++i) {
            const Poco::JSON::Object::Ptr c = channels->getObject(static_cast<unsigned>(i));
            EXPECT_EQ(c->getValue<std::string>("messageEncoding"), "cdr");
            channelIds[c->getValue<std::string>("topic")] = c->getValue<int>("id");
        }
        for (const char* topic : {"/camera/depth/image_raw", "/camera/depth/camera_info", "/camera/rgb/image_raw",
                                  "/camera/rgb/camera_info", "/tf_static"}) {
            // Looking up a missing topic in counted would quietly add it with id 0; this names the
            // missing topic first.
            EXPECT_EQ(channelIds.count(topic), 1u) << topic;
        }
        const Poco::JSON::Object::Ptr statistics = file->getObject("statistics");
        const Poco::JSON::Object::Ptr perChannel = statistics->getObject("channelMessageCounts");
        const auto counted = [&](const std::string& topic) {
            return perChannel->getValue<int>(std::to_string(channelIds[topic]));
        };
        EXPECT_EQ(counted("/camera/depth/image_raw"), depthFrames);
        EXPECT_EQ(counted("/camera/rgb/image_raw"), colourFrames);
        EXPECT_EQ(counted("/camera/depth/camera_info"), depthFrames);
        EXPECT_EQ(counted("/tf_static"), 1);
        // An image and a camera_info for each frame of both cameras, plus the one /tf_static: 120
        // depth and 118 colour frames would make 240 + 236 + 1 = 477. With the counts above, this
        // also settles the colour camera_info, which has no check of its own.
        EXPECT_EQ(statistics->getValue<int>("messageCount"), 2 * depthFrames + 2 * colourFrames + 1);
        // Four seconds at about one chunk a second, with one chunk of slack.
        EXPECT_GE(file->getValue<int>("chunks"), 3) << "a chunk holds about a second";
        const Poco::JSON::Array::Ptr compressions = file->getArray("compressions");
        // There are several chunks but one entry here, so the list holds distinct compressions: a
        // file mixing two would fail.
        ASSERT_EQ(compressions->size(), 1u);
        EXPECT_EQ(compressions->getElement<std::string>(0), compression);

        const Poco::JSON::Object::Ptr topics = file->getObject("topics");
        const Poco::JSON::Object::Ptr depth = topics->getObject("/camera/depth/image_raw");
        // This count comes from the messages the reader went through, while the one above comes
        // from the statistics record; both must agree with the console.
        EXPECT_EQ(depth->getValue<int>("count"), depthFrames) << "every message indexed is read";
        EXPECT_TRUE(depth->getValue<bool>("ordered"));
        for (const char* which : {"first", "last"}) {
            const Poco::JSON::Object::Ptr image = depth->getObject(which);
            EXPECT_EQ(image->getValue<std::string>("encoding"), "16UC1");
            EXPECT_EQ(image->getValue<int>("width"), 320);
            const int frame = depthFrameOf(image);
            EXPECT_TRUE(frame >= 1 && frame <= kFrames) << which;
        }
        const Poco::JSON::Object::Ptr colour = topics->getObject("/camera/rgb/image_raw")->getObject("first");
        EXPECT_EQ(colour->getValue<std::string>("encoding"), "rgb8");
        // With three bytes a pixel, index 4 is 3 * 1 + 1: pixel 1, green.
        EXPECT_EQ(colour->getArray("samples")->getElement<int>(4), 1) << "the second pixel's green is its column";
    }
}

// A recorder killed at any moment (before its first chunk is whole, after one, after
// several) leaves every whole chunk for a streaming reader, checksums and all;
// depthview-repair writes them with the summary, so the indexed reader opens the file with
// every one of those messages; and a file that exists is never written over.
TEST_F(McapRecording, AKilledRecorderLeavesItsWholeChunksAndNoFileIsOverwritten) {
    const std::string folder = makeViewerFolder("mcap-killed", "");
    // Declared outside the loop because the last killed file is used again after it, for the
    // overwrite check.
    std::string take;
    int moment = 0;
    for (const int milliseconds : {300, 1500, 3500}) {
        SCOPED_TRACE("killed after " + std::to_string(milliseconds) + " ms");
        take = folder + "/killed-" + std::to_string(++moment) + ".mcap";
        std::remove(take.c_str());
        // No --seconds here: the recorder must still be running when the kill comes.
        const pid_t viewer = startViewerWith(folder, {"--record", take, numberedRecording()});
        // The delay is counted from this line, not from the start of the process, so slow start-up
        // does not eat into the shorter moments.
        ASSERT_TRUE(waitForLine(folder + "/console.log", "recording to " + take + "; Ctrl+C stops", std::chrono::seconds(30)));
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        // SIGKILL cannot be caught, so the recorder gets no chance to finish its chunk or write a
        // summary.
        kill(viewer, SIGKILL);
        // The viewer must be gone before the file is read; its status does not matter, as it was
        // killed.
        waitForExit(viewer, std::chrono::seconds(10));
        std::string said;
        const Poco::JSON::Object::Ptr streamed = readMcap(take, true, said);
        ASSERT_TRUE(streamed) << said;
        EXPECT_FALSE(streamed->has("error") && !streamed->isNull("error")) << said;
        // A recorder killed before its first whole chunk may leave no count for the topic, which
        // is taken as 0.
        const int streamedDepth = streamed->getObject("counts")->optValue<int>("/camera/depth/image_raw", 0);
        // The shorter moments get no floor, since a chunk holds about a second and frames of an
        // unfinished one are lost.
        if (milliseconds >= 3500) {
            EXPECT_GE(streamedDepth, 30) << said;
        }

        const std::string repaired = folder + "/repaired-" + std::to_string(moment) + ".mcap";
        std::remove(repaired.c_str());
        const std::string repairCommand = shellQuoted(REPAIR_EXECUTABLE) + " " + shellQuoted(take) + " " + shellQuoted(repaired) + " 2>&1";
        FILE* repair = popen(repairCommand.c_str(), "r");
        ASSERT_NE(repair, nullptr);
        std::string repairSaid;
        char line[4096];
        while (std::fgets(line, sizeof line, repair) != nullptr) repairSaid += line;
        EXPECT_EQ(pclose(repair), 0) << repairSaid;
        if (streamedDepth > 0) {
            EXPECT_NE(repairSaid.find(" on /camera/depth/image_raw"), std::string::npos) << repairSaid;
        }
        const Poco::JSON::Object::Ptr indexed = readMcap(repaired, false, said);
        ASSERT_TRUE(indexed) << said;
        const Poco::JSON::Object::Ptr depth = indexed->getObject("topics")->getObject("/camera/depth/image_raw");
        // The topic may be absent when no depth message survived; the null object then counts as
        // 0, which must match the streamed count.
        EXPECT_EQ(depth ? depth->getValue<int>("count") : 0, streamedDepth);
        const Poco::JSON::Object::Ptr perChannel = indexed->getObject("statistics")->getObject("channelMessageCounts");
        // The id is fixed here rather than looked up by topic: the check relies on the depth image
        // channel having id 1, so a change in how channels are numbered must be followed here.
        EXPECT_EQ(perChannel->optValue<int>("1", 0), streamedDepth) << "the statistics count what is there";
        if (milliseconds < 3500) continue;
        // Repairing the repaired file changes nothing: it was whole.
        const std::string copy = folder + "/again.mcap";
        std::remove(copy.c_str());
        const std::string copied = shellQuoted(REPAIR_EXECUTABLE) + " " + shellQuoted(repaired) + " " + shellQuoted(copy) + " 2>&1";
        repair = popen(copied.c_str(), "r");
        // The reading loop appends, so text from the first repair would otherwise be searched too.
        repairSaid.clear();
        while (std::fgets(line, sizeof line, repair) != nullptr) repairSaid += line;
        EXPECT_EQ(pclose(repair), 0) << repairSaid;
        EXPECT_NE(repairSaid.find("was whole already"), std::string::npos) << repairSaid;
    }

    // The killed file is still there: a second recording to it is refused and leaves it.
    std::ifstream before(take, std::ios::binary | std::ios::ate);
    // The stream is opened at its end, so the position is the file's size.
    const auto size = before.tellg();
    const pid_t again = startViewerWith(folder, {"--record", take, "--seconds", "1", numberedRecording()});
    EXPECT_EQ(waitForExit(again, std::chrono::seconds(30)), 1);
    EXPECT_NE(readText(folder + "/console-errors.log").find("cannot record to \"" + take + "\": the file exists, and is not overwritten"),
              std::string::npos)
        << readText(folder + "/console-errors.log");
    // A fresh stream measures the file again; an equal size shows the refused recording neither
    // emptied it nor added to it.
    std::ifstream after(take, std::ios::binary | std::ios::ate);
    EXPECT_EQ(after.tellg(), size);
}

// A file-size limit (ulimit -f) reached midway ends the recording with a line and status 1,
// and leaves the chunks written before it readable: the process is not killed.
TEST_F(McapRecording, AFileSizeLimitEndsTheRecordingWithALine) {
    const std::string folder = makeViewerFolder("mcap-limit", "");
    const std::string take = folder + "/limited.mcap";
    std::remove(take.c_str());
    // 6 MB (in sh's 512-byte blocks): a few chunks, then the limit.
    const std::string command = "cd " + shellQuoted(folder) + " && ulimit -f 12000 && SDL_VIDEODRIVER=offscreen ./depthview --record " +
                                shellQuoted(take) + " --seconds 20 " + shellQuoted(numberedRecording()) + " > console.log 2> console-errors.log";
    // The limit is set inside the child shell, so it binds the viewer and not the test process.
    // 12000 blocks of 512 bytes are 6,144,000 bytes, to be reached well before the 20 seconds are
    // up.
    const int status = std::system(("sh -c " + shellQuoted(command)).c_str());
    // Writing past the limit raises SIGXFSZ, which ends a process by default. A viewer that died
    // of it would not give status 1, so this tells an orderly stop from a kill.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string errors = readText(folder + "/console-errors.log");
    EXPECT_NE(errors.find("recording to " + take + " stopped: File too large; what was written before stays readable"),
              std::string::npos)
        << errors;
    const std::string console = readText(folder + "/console.log");
    std::smatch wrote;
    ASSERT_TRUE(std::regex_search(console, wrote, std::regex("wrote ([0-9]+) depth frames and ([0-9]+) colour frames to "))) << console;
    std::string said;
    // The streaming reader needs no summary at the end, which a file stopped by the limit may
    // lack.
    const Poco::JSON::Object::Ptr streamed = readMcap(take, true, said);
    ASSERT_TRUE(streamed) << said;
    // The count printed is the count a reader finds.
    const Poco::JSON::Object::Ptr counts = streamed->getObject("counts");
    // Frames the viewer took in but could not get into the file must therefore be left out of its
    // printed count.
    EXPECT_EQ(counts->optValue<int>("/camera/depth/image_raw", 0), std::stoi(wrote[1])) << said;
    EXPECT_EQ(counts->optValue<int>("/camera/rgb/image_raw", 0), std::stoi(wrote[2])) << said;
    // Keeps the two equalities above from passing as 0 against 0.
    EXPECT_GE(std::stoi(wrote[1]), 10) << console;
}

// The window's c with --mcap, pressed on a real X server: an MCAP file named by the time,
// whose counts are those the viewer said, each depth message a whole frame of the
// recording; and one still recording when the viewer is told to quit is closed whole.
TEST_F(McapRecording, TheWindowsCKeyRecordsMcapAndQuittingClosesIt) {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    XServer x("1280x720x24");
    ASSERT_FALSE(x.display.empty());
    const std::string folder = makeViewerFolder("mcap-window", "");
    // The names depend on the time, so old takes are removed by pattern; the star stands outside
    // the quotes for the shell to expand.
    EXPECT_EQ(std::system(("rm -f " + shellQuoted(folder) + "/depthview-*.mcap").c_str()), 0);
    pid_t viewer = -1;
    ASSERT_TRUE(startedWithWindow(x, folder, viewer, [&] {
        return startViewerWith(folder, {"--mcap", numberedRecording()}, nullptr, folder, x.display);
    })) << readText(folder + "/console-errors.log");
    // Waits until the window has the focus before sending the key, which would otherwise go
    // elsewhere.
    const auto pressC = [&x] { return x.xdotool("search --name '^depthview$' windowfocus --sync key c"); };
    std::smatch named, wrote;
    // Both rounds use the same viewer, so the one that quits it has to come last.
    for (const bool quitWhileRecording : {false, true}) {
        SCOPED_TRACE(quitWhileRecording ? "quit while recording" : "c twice");
        // The log grows over both rounds; searching past this length keeps the second round from
        // matching lines of the first.
        const std::string before = readText(folder + "/console.log");
        EXPECT_EQ(pressC(), 0);
        std::string console;
        // Polls for up to 200 * 50 ms = 10 seconds. Each search resets named, so after the loop it
        // is empty unless the last search matched.
        for (int i = 0; i < 200 && !std::regex_search(console = readText(folder + "/console.log").substr(before.size()),
                                                       named, std::regex("recording to (depthview-[0-9-]+\\.mcap) \\(MCAP\\)"));
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(named.empty()) << console;
        // The name is copied out now because named points into console, which the next polling
        // loop overwrites.
        const std::string take = folder + "/" + named[1].str();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (quitWhileRecording) {
            // Unlike SIGKILL above, SIGTERM can be handled, so the viewer is expected to close the
            // recording and exit with 0.
            kill(viewer, SIGTERM);
            EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(30)), 0) << readText(folder + "/console-errors.log");
            // Marks the process as already waited for, so the clean-up at the end does not signal
            // a pid that may belong to another process by then.
            viewer = -1;
        } else {
            EXPECT_EQ(pressC(), 0);
        }
        // After a quit the viewer has already exited and its line should be in the log; after a
        // second c it is still running and may need time to close the file.
        for (int i = 0; i < 200 && !std::regex_search(console = readText(folder + "/console.log").substr(before.size()),
                                                       wrote, std::regex("recorded ([0-9]+) depth and ([0-9]+) colour frames to "));
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(wrote.empty()) << console;
        const int depthFrames = std::stoi(wrote[1]);
        EXPECT_GT(depthFrames, 0);
        std::string said;
        const Poco::JSON::Object::Ptr file = readMcap(take, false, said);  // the indexed reader: a summary
        ASSERT_TRUE(file) << said;
        std::map<std::string, int> channelIds;
        const Poco::JSON::Array::Ptr channels = file->getArray("channels");
        for (std::size_t i = 0; i < channels->size(); ++i) {
            const Poco::JSON::Object::Ptr c = channels->getObject(static_cast<unsigned>(i));
            channelIds[c->getValue<std::string>("topic")] = c->getValue<int>("id");
        }
        const Poco::JSON::Object::Ptr perChannel = file->getObject("statistics")->getObject("channelMessageCounts");
        EXPECT_EQ(perChannel->getValue<int>(std::to_string(channelIds["/camera/depth/image_raw"])), depthFrames);
        const Poco::JSON::Object::Ptr depth = file->getObject("topics")->getObject("/camera/depth/image_raw");
        EXPECT_EQ(depth->getValue<int>("count"), depthFrames);
        for (const char* which : {"first", "last"}) {
            // A message with a broken start gives -1 and fails the lower bound.
            const int frame = depthFrameOf(depth->getObject(which));
            EXPECT_GE(frame, 1) << which << ": a depth message is a whole frame of the recording";
            EXPECT_LE(frame, kFrames) << which;
        }
    }
    // The guard matters: kill with a pid of -1 signals every process the user is allowed to
    // signal.
    if (viewer > 0) kill(viewer, SIGKILL);
}

}  // namespace
