#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

XnUInt16 depthOfFrame(int frame) { return static_cast<XnUInt16>(1000 + 100 * frame); }

std::string depthOnlyRecording() {
    static const std::string path = [] {
        RecordingSpec spec = Fixtures::uniformRecording(10, depthOfFrame, 0, 0, 0);
        spec.image.enabled = false;
        return Fixtures::writeRecording("capture-depth-only.oni", spec);
    }();
    return path;
}

std::string depthAndColourRecording() {
    static const std::string path =
        Fixtures::writeRecording("capture-depth-colour.oni", Fixtures::uniformRecording(10, depthOfFrame, 10, 20, 30));
    return path;
}

double processCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { GrabberTesting::logQuietly(); }
};

TEST_F(CaptureTest, UpdateTakesAPublishedFrameOnce) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, depthAndColourRecording());
    grabber.update();
    EXPECT_FALSE(grabber.isFrameNew);  // nothing published since the drain

    grabber.pointCloudReady = true;
    ASSERT_TRUE(GrabberTesting::readNextDepthFrame(grabber));
    grabber.update();
    EXPECT_TRUE(grabber.isFrameNew);
    EXPECT_FALSE(grabber.hasNewPixels);
    EXPECT_FALSE(grabber.pointCloudReady);
    grabber.update();
    EXPECT_FALSE(grabber.isFrameNew);
}

TEST_F(CaptureTest, EachCycleExchangesThePairsOfPresentStreams) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, depthOnlyRecording());
    ofPixels_<unsigned char>* front = grabber.currentDepthPixels;
    ofPixels_<unsigned short>* rawFront = grabber.currentDepthRawPixels;
    grabber.readFrame();
    EXPECT_EQ(grabber.backDepthPixels, front);
    EXPECT_EQ(grabber.backDepthRawPixels, rawFront);
    EXPECT_NE(grabber.currentDepthPixels, grabber.backDepthPixels);
    // No image node: the colour pointers never moved from construction.
    EXPECT_EQ(grabber.currentRGBPixels, nullptr);
    EXPECT_EQ(grabber.backRGBPixels, nullptr);
    EXPECT_FALSE(grabber.usingImage);
    // The front depth buffer holds the frame just read (the getters answer for the frame
    // update() takes).
    const XnUInt32 frame = grabber.depthMetaData.FrameID();
    EXPECT_EQ((*grabber.currentDepthRawPixels)[5 * 320 + 5], depthOfFrame(static_cast<int>(frame) - 1));
    grabber.update();
    EXPECT_EQ(grabber.getDistanceAt(5, 5), static_cast<float>(depthOfFrame(static_cast<int>(frame) - 1)));
}

// Each frame OpenNI hands out is converted once, and isFrameNew is raised once for each
// published frame, which holds a new depth image and the colour image recorded with it:
// the player hands out depth and colour records one at a time, and a cycle that brought
// nothing new (or only half a frame) publishes nothing.
TEST_F(CaptureTest, EachFrameIsConvertedOnceAndPublishedWithItsColour) {
    for (const std::string& recording : {depthOnlyRecording(), depthAndColourRecording()}) {
        SCOPED_TRACE(recording);
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        GrabberTesting::setupStopped(grabber, recording);
        const OpenNIGrabber::CaptureCounts before = grabber.getCaptureCounts();
        int depthFramesDelivered = 0, colourFramesDelivered = 0, framesTaken = 0;
        XnUInt32 depthFrame = grabber.depthMetaData.FrameID();
        XnUInt32 imageFrame = grabber.imageMetaData.FrameID();
        for (int cycle = 0; cycle < 90; ++cycle) {  // the 10-frame recordings loop several times
            grabber.readFrame();
            depthFramesDelivered += grabber.depthMetaData.FrameID() != depthFrame;
            colourFramesDelivered += grabber.usingImage && grabber.imageMetaData.FrameID() != imageFrame;
            depthFrame = grabber.depthMetaData.FrameID();
            imageFrame = grabber.imageMetaData.FrameID();
            grabber.update();
            if (grabber.isFrameNew) {
                ++framesTaken;
                EXPECT_TRUE(grabber.isDepthFrameNew);
                if (grabber.usingImage) {
                    EXPECT_TRUE(grabber.isRGBFrameNew);
                    EXPECT_EQ(grabber.getRGBFrameID(), grabber.getDepthFrameID()) << "cycle " << cycle;
                }
                const float expected = static_cast<float>(depthOfFrame(static_cast<int>(grabber.getDepthFrameID()) - 1));
                EXPECT_EQ(grabber.getDistanceAt(1, 1), expected) << "cycle " << cycle;
            }
            grabber.update();
            EXPECT_FALSE(grabber.isFrameNew);
        }
        const OpenNIGrabber::CaptureCounts after = grabber.getCaptureCounts();
        EXPECT_EQ(after.depthConversions - before.depthConversions, static_cast<unsigned>(depthFramesDelivered));
        EXPECT_EQ(after.colourConversions - before.colourConversions, static_cast<unsigned>(colourFramesDelivered));
        EXPECT_EQ(after.framesPublished - before.framesPublished, static_cast<unsigned>(framesTaken));
        // Every depth frame is published, save the last one when its colour is still to come.
        EXPECT_GE(framesTaken, depthFramesDelivered - 1);
        EXPECT_LE(framesTaken, depthFramesDelivered);
        EXPECT_GE(depthFramesDelivered, 40);
    }
}

// A depth frame and a colour frame far apart in time (a stream that stalled and came
// back) are never shown as one frame: each goes out alone, none is lost.
TEST_F(CaptureTest, FramesFarApartInTimeAreNotPublishedAsAPair) {
    RecordingSpec spec = Fixtures::uniformRecording(6, [](int frame) { return static_cast<XnUInt16>(1000 + frame); }, 1, 2, 3);
    spec.imageTimestampOffsetMicros = 1000000;  // colour a second behind depth
    const std::string recording = Fixtures::writeRecording("capture-far-apart.oni", spec);
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, recording);
    const OpenNIGrabber::CaptureCounts before = grabber.getCaptureCounts();
    int depthAlone = 0, colourAlone = 0;
    unsigned long long published = before.framesPublished;
    for (int cycle = 0; cycle < 30; ++cycle) {
        grabber.readFrame();
        const unsigned long long now = grabber.getCaptureCounts().framesPublished;
        grabber.update();
        // One publish since the last update holds one stream (two in one cycle, as when
        // both streams' frames come with one wait, reach update() together).
        if (grabber.isFrameNew && now - published == 1) {
            EXPECT_NE(grabber.isDepthFrameNew, grabber.isRGBFrameNew) << "cycle " << cycle << ": one stream at a time";
            depthAlone += grabber.isDepthFrameNew;
            colourAlone += grabber.isRGBFrameNew;
        }
        published = now;
    }
    const OpenNIGrabber::CaptureCounts after = grabber.getCaptureCounts();
    EXPECT_GE(depthAlone, 10);
    EXPECT_GE(colourAlone, 10);
    const auto converted = (after.depthConversions - before.depthConversions) + (after.colourConversions - before.colourConversions);
    EXPECT_LE(converted - (after.framesPublished - before.framesPublished), 1u) << "every frame published but a last one waiting";
}

// The accessors hand out the images of the frame update() took, and a newer frame once
// update() has taken it.
TEST_F(CaptureTest, AccessorsReturnTheImagesOfTheFrameUpdateTook) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, depthAndColourRecording());
    EXPECT_EQ(&grabber.getCurrentRGBPixels(), &grabber.getRGBPixels());
    ofPixels_<unsigned char>* before = &grabber.getRGBPixels();
    ASSERT_TRUE(GrabberTesting::readNextImageFrame(grabber));
    EXPECT_EQ(&grabber.getRGBPixels(), before) << "not before update() takes the new frame";
    grabber.update();
    EXPECT_NE(&grabber.getCurrentRGBPixels(), before);
    EXPECT_EQ(&grabber.getCurrentRGBPixels(), &grabber.getRGBPixels());
    const std::shared_ptr<const FrameSet> shown = grabber.shownFrames();
    ASSERT_TRUE(shown && shown->depth && shown->colour);
    EXPECT_EQ(&grabber.getDepthPixels(), &shown->depth->image);
    EXPECT_EQ(&grabber.getRGBPixels(), &shown->colour->rgb);
}

TEST_F(CaptureTest, WithoutAnyNodeCyclesPublishNothingAndDoNotSpin) {
    OpenNIGrabber grabber;
    grabber.configFileName = "capture-missing.xml";
    grabber.useTexture = false;
    grabber.setup();
    const double cpuBefore = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpuUsed = processCpuSeconds() - cpuBefore;
    EXPECT_LT(cpuUsed, 0.3) << "the capture thread spins";
    grabber.lock();
    EXPECT_FALSE(grabber.hasNewPixels);
    grabber.unlock();
    grabber.update();
    EXPECT_FALSE(grabber.isFrameNew);
    EXPECT_EQ(grabber.currentDepthPixels, nullptr);
    EXPECT_EQ(grabber.getDepthPixels().size(), 0u);
    EXPECT_EQ(grabber.getRGBPixels().size(), 0u);
}

TEST_F(CaptureTest, AContextWithoutNodesDoesNotSpinEither) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    ConsoleCapture quiet;
    grabber.setupWithFile("capture-no-such.oni");
    const double cpuBefore = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.3);
}

TEST_F(CaptureTest, ShuttingDownMakesACycleReturnAtOnce) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, depthOnlyRecording());
    ofPixels_<unsigned char>* front = grabber.currentDepthPixels;
    grabber.isShuttingDown = true;
    grabber.readFrame();
    EXPECT_EQ(grabber.currentDepthPixels, front);
    EXPECT_FALSE(grabber.hasNewPixels);
    grabber.isShuttingDown = false;
}

TEST_F(CaptureTest, DestructionStopsTheThreadInEveryState) {
    GrabberTesting::logVerbose();
    {  // never started
        ConsoleCapture capture;
        { OpenNIGrabber grabber; }
        EXPECT_EQ(capture.out(), "[OpenNIGrabber:verbose] OpenNIGrabber::~OpenNIGrabber\n");
    }
    GrabberTesting::logQuietly();
    for (const std::string& recording : {depthOnlyRecording(), depthAndColourRecording()}) {
        // running at recorded speed, so the capture thread is most likely inside its wait
        auto* grabber = new OpenNIGrabber;
        grabber->useTexture = false;
        {
            ConsoleCapture quiet;
            grabber->setupWithFile(recording);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(grabber->isThreadRunning());
        delete grabber;
    }
}

TEST_F(CaptureTest, ManyFramesAtFullSpeedWhileTheMainThreadReads) {
    // Exercises the lock under ThreadSanitizer: the capture thread publishes as fast as
    // OpenNI plays while this thread takes frames and reads the front buffers.
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    {
        ConsoleCapture quiet;
        grabber.setupWithFile(depthAndColourRecording());
    }
    grabber.player.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);
    int taken = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end && taken < 300) {
        grabber.update();
        if (grabber.isFrameNew) ++taken;
        grabber.lock();
        const ofPixels_<unsigned char>& depth = grabber.getDepthPixels();
        const unsigned char grey = depth[0];
        const ofPixels_<unsigned char>& rgb = grabber.getRGBPixels();
        const unsigned char red = rgb[0];
        grabber.unlock();
        (void)grey;
        EXPECT_TRUE(red == 0 || red == 10);
        grabber.getDistanceAt(3, 3);
        grabber.getPointCloud();
    }
    EXPECT_GT(taken, 0);
}

}  // namespace
