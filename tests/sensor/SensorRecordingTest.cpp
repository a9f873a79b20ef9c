// Recording the virtual sensor through the grabber, played back with OpenNI's own player:
// what the file holds is what the sensor sent.
#include "CameraRig.h"
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"
#include "RecordingContents.h"
#include "SyntheticScene.h"

#include <ofLog.h>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

constexpr XnUInt64 kPeriodMicros = 1000000 / 30;

std::string unmirroredConfig(const std::string& name) {
    const std::string mode = "<MapOutputMode xRes=\"320\" yRes=\"240\" FPS=\"30\"/><Mirror on=\"false\"/>";
    return Fixtures::writeFile(
        name, "<OpenNI><Log writeToConsole=\"false\" writeToFile=\"false\"/><ProductionNodes>"
              "<Node type=\"Depth\" name=\"Depth1\"><Configuration>" + mode + "</Configuration></Node>"
              "<Node type=\"Image\" name=\"Image1\"><Configuration>" + mode +
              "<PixelFormat>RGB24</PixelFormat></Configuration></Node></ProductionNodes></OpenNI>\n");
}

// A grabber on the virtual sensor with its capture thread running.
void startOnSensor(OpenNIGrabber& grabber, const std::string& configName) {
    GrabberTesting::logQuietly();
    grabber.configFileName = unmirroredConfig(configName);
    grabber.useTexture = false;
    ConsoleCapture quiet;
    ASSERT_TRUE(grabber.setup());
}

// The scene frame a recorded frame shows. The sensor renders scene frame n at n periods;
// a recording's timestamps count from its first frame, whose scene frame (the scene
// repeats every kLoopFrames) is found by its content.
int sceneFrame(const RecordingContents::Frame& frame, int first) {
    return first + static_cast<int>(frame.timestamp / kPeriodMicros);
}

int firstSceneFrame(const std::vector<RecordingContents::Frame>& depth) {
    // The box moves to and fro, so a single frame can show two scene frames: the first
    // few frames together tell them apart.
    std::vector<XnDepthPixel> scene(320 * 240);
    auto shows = [&](const RecordingContents::Frame& frame, int sceneFrameNumber) {
        SyntheticScene::renderDepth(sceneFrameNumber, 320, 240, scene.data());
        return frame.bytes.size() == scene.size() * 2 && std::memcmp(frame.bytes.data(), scene.data(), frame.bytes.size()) == 0;
    };
    for (int candidate = 0; candidate < SyntheticScene::kLoopFrames; ++candidate) {
        bool all = true;
        for (std::size_t i = 0; all && i < std::min<std::size_t>(depth.size(), 8); ++i) {
            all = shows(depth[i], sceneFrame(depth[i], candidate));
        }
        if (all) return candidate;
    }
    return -1;
}

struct ColourError {
    double mean = 0;
    int worst = 0;
};

ColourError colourError(const RecordingContents::Frame& frame, int first, int width, int height) {
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(width) * height * 3);
    VirtualSensor::CameraRig::renderColourFromColourCamera(sceneFrame(frame, first), width, height, expected.data());
    ColourError error;
    long long sum = 0;
    for (std::size_t i = 0; i < expected.size() && i < frame.bytes.size(); ++i) {
        const int difference = std::abs(static_cast<int>(frame.bytes[i]) - static_cast<int>(expected[i]));
        sum += difference;
        error.worst = std::max(error.worst, difference);
    }
    error.mean = static_cast<double>(sum) / static_cast<double>(expected.size());
    return error;
}

// Each codec records about two seconds: every frame captured is in the file once, in
// order, none dropped, every depth sample equal to the scene the sensor rendered for that
// frame (both codecs are exact below the device maximum, which the scene never reaches),
// colour exact uncompressed and close as JPEG.
TEST(SensorRecordingTest, ARecordingHoldsWhatTheSensorSent) {
    struct Case {
        RecordingCodec codec;
        const char* name;
        double meanColourError;
        int worstColourError;
    };
    for (const Case& c : {Case{RecordingCodec::Compressed, "compressed", 3.0, 96}, Case{RecordingCodec::Lossless, "lossless", 0.0, 0}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Fixtures::dataPath(std::string("sensor-") + c.name + ".oni");
        std::remove(path.c_str());
        OpenNIGrabber::RecordingCounts counts;
        {
            OpenNIGrabber grabber;
            startOnSensor(grabber, std::string("record-") + c.name + ".xml");
            ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_NOTICE);
            ofSetLogLevel("StreamRecorder", OF_LOG_NOTICE);  // the recorder's own lines
            ConsoleCapture capture;
            ASSERT_TRUE(grabber.startRecording(path, c.codec));
            const OpenNIGrabber::CaptureCounts before = grabber.getCaptureCounts();
            EXPECT_TRUE(grabber.isRecording());
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const OpenNIGrabber::CaptureCounts after = grabber.getCaptureCounts();
            EXPECT_TRUE(grabber.stopRecording());
            capture.stop();
            EXPECT_FALSE(grabber.isRecording());
            counts = grabber.getRecordingCounts();
            // Every frame captured while recording is in the file, give or take the few in
            // flight as the counts were read (just after starting, just before stopping).
            const auto capturedDepth = static_cast<long long>(after.depthConversions - before.depthConversions);
            const auto capturedColour = static_cast<long long>(after.colourConversions - before.colourConversions);
            EXPECT_LE(std::llabs(static_cast<long long>(counts.depthFrames) - capturedDepth), 3) << capturedDepth;
            EXPECT_LE(std::llabs(static_cast<long long>(counts.colourFrames) - capturedColour), 3) << capturedColour;
            EXPECT_EQ(capture.err(), "");
            EXPECT_NE(capture.out().find("recorded " + std::to_string(counts.depthFrames) + " depth and " +
                                         std::to_string(counts.colourFrames) + " colour frames to " + path),
                      std::string::npos)
                << capture.out();
        }
        const RecordingContents played = RecordingContents::read(path);
        ASSERT_TRUE(played.opened) << played.error;
        ASSERT_FALSE(played.depth.empty());
        ASSERT_FALSE(played.colour.empty());
        EXPECT_EQ(counts.droppedFrames, 0u);
        EXPECT_EQ(played.depth.size(), counts.depthFrames);
        EXPECT_EQ(played.colour.size(), counts.colourFrames);
        // Each frame is in the file once, in order. How many the sensor sent that capture
        // missed depends on the machine's load, so the frames captured are the measure
        // (above), and each frame's content is checked against its timestamp (below).
        for (const auto* stream : {&played.depth, &played.colour}) {
            for (std::size_t i = 1; i < stream->size(); ++i) {
                EXPECT_GT((*stream)[i].timestamp, (*stream)[i - 1].timestamp) << "frame " << i;
            }
        }

        const int first = firstSceneFrame(played.depth);
        ASSERT_GE(first, 0) << "the first depth frame is one the sensor sent";
        std::vector<XnDepthPixel> expected(320 * 240);
        int wrongFrames = 0;
        for (const RecordingContents::Frame& frame : played.depth) {
            SyntheticScene::renderDepth(sceneFrame(frame, first), 320, 240, expected.data());
            if (frame.bytes.size() != expected.size() * 2 ||
                std::memcmp(frame.bytes.data(), expected.data(), frame.bytes.size()) != 0) {
                ++wrongFrames;
            }
        }
        EXPECT_EQ(wrongFrames, 0) << "of " << played.depth.size() << " depth frames";
        ColourError worst;
        for (const RecordingContents::Frame& frame : played.colour) {
            const ColourError error = colourError(frame, first, played.colourWidth, played.colourHeight);
            worst.mean = std::max(worst.mean, error.mean);
            worst.worst = std::max(worst.worst, error.worst);
        }
        std::cout << c.name << ": " << played.depth.size() << " depth, " << played.colour.size()
                  << " colour frames; colour error mean " << worst.mean << ", worst " << worst.worst << std::endl;
        EXPECT_LE(worst.mean, c.meanColourError);
        EXPECT_LE(worst.worst, c.worstColourError);
    }
}

// Counts the lines of a console text.
int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

bool captureGoesOn(OpenNIGrabber& grabber) {
    const XnUInt32 before = grabber.getDepthFrameID();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (grabber.getDepthFrameID() > before) return true;
    }
    return false;
}

// A disk that fills up: one error line, the recording stops, capture goes on, and the
// file plays with every frame counted as written, each the sensor's.
TEST(SensorRecordingTest, AFullDiskStopsTheRecordingAndLeavesAFileThatPlays) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string disk = Fixtures::dataPath("small-disk");
    mkdir(disk.c_str(), 0755);
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
    const std::string path = disk + "/full.oni";
    OpenNIGrabber::RecordingCounts counts;
    {
        OpenNIGrabber grabber;
        startOnSensor(grabber, "record-full-disk.xml");
        ConsoleCapture capture;
        ASSERT_TRUE(grabber.startRecording(path, RecordingCodec::Lossless));
        for (int i = 0; i < 500 && grabber.isRecording(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(grabber.isRecording()) << "4 MB hold about ten uncompressed frames";
        EXPECT_TRUE(captureGoesOn(grabber));
        counts = grabber.getRecordingCounts();
        EXPECT_TRUE(grabber.stopRecording());
        capture.stop();
        EXPECT_EQ(lines(capture.err()), 1) << capture.err();
        EXPECT_NE(capture.err().find("cannot go on recording to " + path + ": the disk is full"), std::string::npos)
            << capture.err();
        EXPECT_NE(capture.err().find("capture goes on"), std::string::npos);
    }
    const RecordingContents played = RecordingContents::read(path);
    umount(disk.c_str());
    ASSERT_TRUE(played.opened) << played.error;
    EXPECT_GT(counts.depthFrames, 0u);
    EXPECT_EQ(played.depth.size(), counts.depthFrames);
    EXPECT_EQ(played.colour.size(), counts.colourFrames);
    ASSERT_FALSE(played.depth.empty());
    EXPECT_GE(firstSceneFrame(played.depth), 0) << "the frames kept are the sensor's";
}

// A disk too small for one frame: a full one refuses the recording before any file is
// made; one with room for the start but not for a frame stops at the first frame. Either
// way one error line says so, no other line follows, and no file is left behind.
TEST(SensorRecordingTest, ADiskWithNoRoomForAFrameLeavesNoFileAndOneLine) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    OpenNIGrabber grabber;
    startOnSensor(grabber, "record-no-room.xml");
    struct Case {
        const char* what;
        bool filledFirst;
        const char* says;
    };
    for (const Case& c : {Case{"a full disk", true, ": the disk is full (0 KB free); nothing is recorded"},
                          Case{"room for the start only", false, ": the disk is full ("}}) {
        SCOPED_TRACE(c.what);
        const std::string disk = Fixtures::dataPath("tiny-disk");
        mkdir(disk.c_str(), 0755);
        ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=300k"), 0) << std::strerror(errno);
        if (c.filledFirst) {
            std::ofstream filler(disk + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), block.size())) {
            }
        }
        const std::string path = disk + "/take.oni";
        {
            ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_NOTICE);
            ofSetLogLevel("StreamRecorder", OF_LOG_NOTICE);  // the recorder's own lines
            ConsoleCapture capture;
            if (grabber.startRecording(path, RecordingCodec::Lossless)) {
                for (int i = 0; i < 250 && grabber.isRecording(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_FALSE(grabber.isRecording());
                grabber.stopRecording();
                EXPECT_FALSE(c.filledFirst) << "a full disk refuses at once";
            }
            capture.stop();
            GrabberTesting::logQuietly();
            EXPECT_EQ(lines(capture.err()), 1) << capture.err();
            EXPECT_NE(capture.err().find("cannot record to " + path + c.says), std::string::npos) << capture.err();
            if (!c.filledFirst) {
                EXPECT_NE(capture.err().find("not one frame fit, so nothing is recorded and the file is removed"), std::string::npos);
            }
            EXPECT_EQ(capture.out().find("nothing came from the streams"), std::string::npos) << capture.out();
        }
        struct stat info;
        EXPECT_NE(stat(path.c_str(), &info), 0) << "no file is left";
        EXPECT_EQ(grabber.getRecordingCounts().depthFrames, 0u);
        EXPECT_TRUE(captureGoesOn(grabber));
        umount(disk.c_str());
    }
}

// What cannot be recorded is refused at once with one error line, and nothing else
// changes: capture goes on, an existing file keeps its content.
TEST(SensorRecordingTest, ARecordingThatCannotStartIsRefusedWithOneLine) {
    OpenNIGrabber grabber;
    startOnSensor(grabber, "record-refused.xml");
    const std::string existing = Fixtures::writeFile("existing.oni", "keep me");
    struct Case {
        std::string path;
        std::string says;
    };
    for (const Case& c : {Case{"/nonexistent-folder/take.oni", "cannot record to /nonexistent-folder/take.oni: the file: Failed to open the file!"},
                          Case{existing, "the file exists, and is not overwritten"},
                          Case{"", "no file name given"}}) {
        SCOPED_TRACE(c.path);
        ConsoleCapture capture;
        EXPECT_FALSE(grabber.startRecording(c.path));
        capture.stop();
        EXPECT_FALSE(grabber.isRecording());
        EXPECT_EQ(lines(capture.err()), 1) << capture.err();
        EXPECT_NE(capture.err().find(c.says), std::string::npos) << capture.err();
        EXPECT_TRUE(captureGoesOn(grabber));
    }
    std::ifstream kept(existing);
    std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep me");
    ConsoleCapture capture;
    EXPECT_FALSE(grabber.stopRecording()) << "nothing was recording";
}

}  // namespace
