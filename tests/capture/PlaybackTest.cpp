// Playback control on recordings, through OpenNI's own player, with the capture thread
// running as in an application.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Every depth sample of frame n (1-based, as OpenNI numbers them) is depthOf(n); small
// maps keep the file small.
XnUInt16 depthOf(XnUInt32 frame) { return static_cast<XnUInt16>(100 + 10 * frame); }

std::string numberedRecording(const std::string& name, int frames) {
    RecordingSpec spec;
    spec.frameCount = frames;
    spec.depth.width = spec.image.width = 80;
    spec.depth.height = spec.image.height = 60;
    spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
        std::fill(depth.begin(), depth.end(), depthOf(static_cast<XnUInt32>(frame + 1)));
    };
    spec.imageFrame = [](int frame, std::vector<XnUInt8>& image) {
        std::fill(image.begin(), image.end(), static_cast<XnUInt8>(frame + 1));
    };
    return Fixtures::writeRecording(name, spec);
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override { GrabberTesting::logQuietly(); }

    void play(OpenNIGrabber& grabber, const std::string& recording) {
        grabber.useTexture = false;
        ConsoleCapture quiet;
        ASSERT_TRUE(grabber.setupWithFile(recording));
        ASSERT_TRUE(grabber.isPlayingRecording());
        grabber.latestFrames();  // frame sets from the first frame on: waitFor reads the newest
    }

    // Waits, boundedly, until the front buffers hold a depth frame for which `done` holds.
    template <class Done>
    static bool waitFor(OpenNIGrabber& grabber, Done done) {
        for (int i = 0; i < 500; ++i) {
            if (done(GrabberTesting::publishedDepthFrameID(grabber))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done(GrabberTesting::publishedDepthFrameID(grabber));
    }

    // The frame the front buffers show, read from its pixels, and that its colour came with it.
    static XnUInt32 shownFrame(OpenNIGrabber& grabber) {
        grabber.lock();
        const float depth = grabber.currentDepthRawPixels != nullptr ? (*grabber.currentDepthRawPixels)[0] : 0;
        grabber.unlock();
        return static_cast<XnUInt32>((depth - 100) / 10);
    }
    static XnUInt32 shownColourFrame(OpenNIGrabber& grabber) {
        grabber.lock();
        const XnUInt32 colour = grabber.currentRGBPixels != nullptr ? (*grabber.currentRGBPixels)[0] : 0;
        grabber.unlock();
        return colour;
    }
};

// Paused, the same frame stays through many updates; steps show the neighbouring frames
// (their content, not only their numbers; OpenNI's player gives the colour recorded with
// the frame, or the one before), seeking lands on the frame asked for, and what
// is out of range, or a step while playing, changes nothing.
TEST_F(PlaybackTest, PauseStepAndSeekShowTheFramesAskedFor) {
    const std::string recording = numberedRecording("playback-numbered.oni", 40);
    OpenNIGrabber grabber;
    play(grabber, recording);
    EXPECT_EQ(grabber.getPlaybackFrameCount(), 40u);
    EXPECT_FALSE(grabber.stepFrames(1)) << "steps are for a paused playback";
    ASSERT_TRUE(waitFor(grabber, [](XnUInt32 id) { return id >= 3; }));
    ASSERT_TRUE(grabber.setPaused(true));
    EXPECT_TRUE(grabber.isPaused());

    grabber.update();
    const XnUInt32 held = grabber.getDepthFrameID();
    int newFrames = 0;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        grabber.update();
        newFrames += grabber.isFrameNew ? 1 : 0;
    }
    EXPECT_EQ(newFrames, 0);
    EXPECT_EQ(grabber.getDepthFrameID(), held);
    EXPECT_EQ(grabber.getPlaybackFrame(), held);
    EXPECT_TRUE(grabber.isReady());

    struct Move {
        const char* what;
        bool (*move)(OpenNIGrabber&);
        bool works;
        XnUInt32 frame;
    };
    const Move moves[] = {
        {"seek to 20", [](OpenNIGrabber& g) { return g.seekToFrame(20); }, true, 20},
        {"step forward", [](OpenNIGrabber& g) { return g.stepFrames(1); }, true, 21},
        {"step back", [](OpenNIGrabber& g) { return g.stepFrames(-1); }, true, 20},
        {"step back again", [](OpenNIGrabber& g) { return g.stepFrames(-1); }, true, 19},
        {"ten back", [](OpenNIGrabber& g) { return g.stepFrames(-10); }, true, 9},
        {"seek to the last", [](OpenNIGrabber& g) { return g.seekToFrame(40); }, true, 40},
        {"step past the end", [](OpenNIGrabber& g) { return g.stepFrames(1); }, false, 40},
        {"seek to the first", [](OpenNIGrabber& g) { return g.seekToFrame(1); }, true, 1},
        {"step before the first", [](OpenNIGrabber& g) { return g.stepFrames(-1); }, false, 1},
        {"seek to 0", [](OpenNIGrabber& g) { return g.seekToFrame(0); }, false, 1},
        {"seek past the end", [](OpenNIGrabber& g) { return g.seekToFrame(41); }, false, 1},
        {"a speed of 0", [](OpenNIGrabber& g) { return g.setPlaybackSpeed(0.0); }, false, 1},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        EXPECT_EQ(m.move(grabber), m.works);
        grabber.update();  // the frame the move shows, taken as the application takes it
        if (m.works) {
            EXPECT_TRUE(grabber.isFrameNew) << "a move shows its frame while paused";
        }
        EXPECT_EQ(grabber.getDepthFrameID(), m.frame);
        EXPECT_EQ(shownFrame(grabber), m.frame) << "the depth pixels are that frame's";
        const XnUInt32 colour = shownColourFrame(grabber);
        EXPECT_TRUE(colour == m.frame || colour + 1 == m.frame) << "the colour is that frame's or the one before: " << colour;
        EXPECT_EQ(grabber.getPlaybackFrame(), m.frame);
    }
    ASSERT_TRUE(grabber.setPaused(false));
    EXPECT_TRUE(waitFor(grabber, [](XnUInt32 id) { return id > 3; })) << "playing again";
}

// A recording made while nothing comes (a paused playback) has no frame, which OpenNI
// could not play: it says so and leaves no file.
TEST_F(PlaybackTest, ARecordingWithoutAFrameLeavesNoFile) {
    const std::string recording = numberedRecording("playback-record-paused.oni", 10);
    OpenNIGrabber grabber;
    play(grabber, recording);
    ASSERT_TRUE(grabber.setPaused(true));
    const std::string path = Fixtures::dataPath("recorded-while-paused.oni");
    std::remove(path.c_str());
    ConsoleCapture capture;
    ASSERT_TRUE(grabber.startRecording(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(grabber.stopRecording());
    capture.stop();
    EXPECT_EQ(grabber.getRecordingCounts().depthFrames, 0u);
    EXPECT_NE(capture.out().find("[StreamRecorder:warning] no frame reached the recording " + path), std::string::npos) << capture.out();
    std::ifstream left(path);
    EXPECT_FALSE(left.good()) << "no file left";
}

// Recordings started while one plays fast (the recorder's nodes copy the played frame
// while the player writes the next, unless that waits for the capture thread): each
// holds whole frames only, every depth map one frame's samples and colour beside it.
TEST_F(PlaybackTest, RecordingsStartedWhileOnePlaysHoldWholeFrames) {
    const std::string recording = numberedRecording("playback-record-while-playing.oni", 60);
    OpenNIGrabber grabber;
    play(grabber, recording);
    ASSERT_TRUE(grabber.setPlaybackSpeed(16.0));
    for (int take = 0; take < 6; ++take) {
        SCOPED_TRACE(take);
        const std::string path = Fixtures::dataPath("recorded-while-playing-" + std::to_string(take) + ".oni");
        std::remove(path.c_str());
        ConsoleCapture quiet;
        ASSERT_TRUE(grabber.startRecording(path, RecordingCodec::Lossless));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_TRUE(grabber.stopRecording());
        quiet.stop();
        ASSERT_GT(grabber.getRecordingCounts().depthFrames, 0u);

        xn::Context context;
        ASSERT_EQ(context.Init(), XN_STATUS_OK);
        xn::Player player;
        ASSERT_EQ(context.OpenFileRecording(path.c_str(), player), XN_STATUS_OK) << path;
        player.SetRepeat(FALSE);
        player.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);
        xn::DepthGenerator depth;
        ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
        XnUInt32 frames = 0;
        ASSERT_EQ(player.GetNumFrames(depth.GetName(), frames), XN_STATUS_OK);
        int torn = 0, wrong = 0;
        for (XnUInt32 f = 0; f < frames && context.WaitOneUpdateAll(depth) == XN_STATUS_OK; ++f) {
            xn::DepthMetaData map;
            depth.GetMetaData(map);
            const XnDepthPixel first = map.Data()[0];
            wrong += (first - 100) % 10 != 0 || first < 110 || first > depthOf(60);
            torn += std::any_of(map.Data(), map.Data() + map.XRes() * map.YRes(),
                                [first](XnDepthPixel d) { return d != first; });
        }
        EXPECT_EQ(torn, 0) << "of " << frames << " frames";
        EXPECT_EQ(wrong, 0) << "of " << frames << " frames";
        context.Release();
    }
}

// Twice the speed plays about twice the frames in the same time (frame IDs counted over
// a generous window; the bounds leave room for a slow machine).
TEST_F(PlaybackTest, DoubleSpeedPlaysTwiceTheFrames) {
    const std::string recording = numberedRecording("playback-speed.oni", 300);
    OpenNIGrabber grabber;
    play(grabber, recording);
    auto framesIn = [&](std::chrono::milliseconds window) {
        EXPECT_TRUE(grabber.seekToFrame(1));
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(window);
        const XnUInt32 reached = GrabberTesting::publishedDepthFrameID(grabber);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return (reached - 1) / seconds;
    };
    const double normal = framesIn(std::chrono::milliseconds(1500));
    ASSERT_TRUE(grabber.setPlaybackSpeed(2.0));
    EXPECT_DOUBLE_EQ(grabber.getPlaybackSpeed(), 2.0);
    const double doubled = framesIn(std::chrono::milliseconds(1500));
    ASSERT_TRUE(grabber.setPlaybackSpeed(16.0));
    const double most = framesIn(std::chrono::milliseconds(500));  // short of the 300 frames at 16 times
    std::cout << "frames a second: " << normal << " at the recorded speed, " << doubled << " at twice, " << most
              << " at 16 times" << std::endl;
    // A busy machine only plays slower: these hold on any.
    EXPECT_LT(normal, 33.0) << "paced by the recording's 30 a second";
    EXPECT_LT(doubled / normal, 2.5);
    // Twice the speed is only seen where the machine can play well beyond it.
    if (most < 90.0) {
        std::cout << "too busy to tell the speeds apart (" << most << " frames a second at most)" << std::endl;
        return;
    }
    EXPECT_GT(normal, 15.0);
    EXPECT_GT(doubled / normal, 1.5);
}

// Looping off, playback stops at the last frame and stays there (nothing new, still
// ready), and can be sought from there; looping on again starts it over.
TEST_F(PlaybackTest, WithoutLoopingTheLastFrameStays) {
    const std::string recording = numberedRecording("playback-end.oni", 20);
    OpenNIGrabber grabber;
    play(grabber, recording);
    EXPECT_TRUE(grabber.isLooping());
    ASSERT_TRUE(grabber.setLooping(false));
    ASSERT_TRUE(grabber.seekToFrame(15));
    ASSERT_TRUE(waitFor(grabber, [](XnUInt32 id) { return id == 20; }));
    grabber.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    grabber.update();
    EXPECT_FALSE(grabber.isFrameNew);
    EXPECT_EQ(grabber.getDepthFrameID(), 20u);
    EXPECT_EQ(shownFrame(grabber), 20u);
    EXPECT_TRUE(grabber.isReady());

    ASSERT_TRUE(grabber.seekToFrame(18)) << "a recording at its end can still be sought";
    EXPECT_TRUE(waitFor(grabber, [](XnUInt32 id) { return id == 20; })) << "and plays to the end again";
    ASSERT_TRUE(grabber.setLooping(true));
    EXPECT_TRUE(waitFor(grabber, [](XnUInt32 id) { return id < 20; })) << "looping starts it over";
}

// A live sensor, or no stream at all, has nothing to control: every request is refused.
TEST_F(PlaybackTest, WithoutARecordingEveryControlIsRefused) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    grabber.configFileName = Fixtures::dataPath("no-such-config.xml");
    {
        ConsoleCapture quiet;
        grabber.setup();
    }
    EXPECT_FALSE(grabber.isPlayingRecording());
    EXPECT_FALSE(grabber.setPaused(true));
    EXPECT_FALSE(grabber.isPaused());
    EXPECT_FALSE(grabber.stepFrames(1));
    EXPECT_FALSE(grabber.seekToFrame(1));
    EXPECT_FALSE(grabber.setPlaybackSpeed(2.0));
    EXPECT_FALSE(grabber.setLooping(false));
    EXPECT_EQ(grabber.getPlaybackFrameCount(), 0u);
    ConsoleCapture capture;
    EXPECT_FALSE(grabber.startRecording(Fixtures::dataPath("nothing.oni")));
    capture.stop();
    EXPECT_NE(capture.err().find("no depth or colour stream is running"), std::string::npos) << capture.err();
}

}  // namespace
