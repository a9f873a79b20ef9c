#include "GrabberTesting.h"

#include "ConsoleCapture.h"

#include <ofLog.h>

#include <gtest/gtest.h>

namespace GrabberTesting {

void logVerbose() {
    ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_VERBOSE);
    ofSetLogLevel(OF_LOG_VERBOSE);
}

void logQuietly() {
    ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_WARNING);
    ofSetLogLevel(OF_LOG_WARNING);
}

XnUInt32 publishedDepthFrameID(SensorCapture& grabber) {
    const std::shared_ptr<const FrameSet> newest = grabber.latestFrames();
    return newest && newest->depth ? newest->depth->frameId : 0;
}

XnUInt32 publishedColourFrameID(SensorCapture& grabber) {
    const std::shared_ptr<const FrameSet> newest = grabber.latestFrames();
    return newest && newest->colour ? newest->colour->frameId : 0;
}

void setupStopped(OpenNIGrabber& grabber, const std::string& recording) {
    grabber.latestFrames();  // frame sets from the first frame on: the helpers read the newest
    {
        ConsoleCapture quiet;  // the set-up lines are other tests' business
        grabber.setupWithFile(recording);
    }
    // A frame published and taken before the thread stops, every time: the getters then
    // answer for that taken frame until the test's own update() (not sometimes for the
    // front buffers, as when the thread happened to publish nothing).
    grabber.waitForFrames(0, std::chrono::seconds(5));
    grabber.waitForThread(true);
    ASSERT_TRUE(grabber.player.IsValid()) << recording;
    grabber.player.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);
    drain(grabber);
}

bool readUntilDepthFrame(OpenNIGrabber& grabber, XnUInt32 frameId) {
    for (int i = 0; i < 200; ++i) {
        if (publishedDepthFrameID(grabber) == frameId) return true;
        grabber.readFrame();
    }
    return publishedDepthFrameID(grabber) == frameId;
}

bool readNextDepthFrame(OpenNIGrabber& grabber) {
    const XnUInt32 before = publishedDepthFrameID(grabber);
    for (int i = 0; i < 200; ++i) {
        grabber.readFrame();
        if (publishedDepthFrameID(grabber) != before) return true;
    }
    return false;
}

bool readNextImageFrame(OpenNIGrabber& grabber) {
    const XnUInt32 before = publishedColourFrameID(grabber);
    for (int i = 0; i < 200; ++i) {
        grabber.readFrame();
        if (publishedColourFrameID(grabber) != before) return true;
    }
    return false;
}

void drain(OpenNIGrabber& grabber) {
    // Taken as the application takes a frame, so each stream's flag goes too: one left
    // from a frame the stopped thread published would make the next frame look like a pair.
    grabber.update();
}

void loadUndeliveredDepthMetaData(const std::string& recording, xn::DepthMetaData& into) {
    xn::Context context;
    ASSERT_EQ(context.Init(), XN_STATUS_OK);
    xn::Player player;
    ASSERT_EQ(context.OpenFileRecording(recording.c_str(), player), XN_STATUS_OK);
    xn::DepthGenerator depth;
    ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
    xn::DepthMetaData fresh;
    depth.GetMetaData(fresh);
    ASSERT_EQ(fresh.FrameID(), 0u);
    ASSERT_EQ(into.CopyFrom(fresh), XN_STATUS_OK);
    depth.Release();
    player.Release();
    context.Release();
}

}  // namespace GrabberTesting
