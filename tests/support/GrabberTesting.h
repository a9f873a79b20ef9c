#pragma once
// Helpers for driving a real grabber from a test.
#include "OpenNIGrabber.h"

#include <string>

namespace GrabberTesting {

// The frame IDs of the newest published frame set (the getters answer for the frame
// update() took). Frame sets are built from the first update() or call of these on.
XnUInt32 publishedDepthFrameID(SensorCapture& grabber);
XnUInt32 publishedColourFrameID(SensorCapture& grabber);

// Sets the grabber's module and the global log level to verbose, as the viewer does.
void logVerbose();
void logQuietly();
// Plays `recording` with setupWithFile at the fastest speed, then stops the capture
// thread so the test drives readFrame() itself.
void setupStopped(OpenNIGrabber& grabber, const std::string& recording);
// Runs capture cycles until the front buffers hold depth frame `frameId` (true), or
// gives up after a bounded number of cycles (false).
bool readUntilDepthFrame(OpenNIGrabber& grabber, XnUInt32 frameId);
// Runs cycles until a new depth (colour) frame has been converted and published.
bool readNextDepthFrame(OpenNIGrabber& grabber);
bool readNextImageFrame(OpenNIGrabber& grabber);
// Takes and drops whatever the capture thread published before it stopped.
void drain(OpenNIGrabber& grabber);
// Copies real metadata of a depth node that has delivered no frame (frame ID 0).
void loadUndeliveredDepthMetaData(const std::string& recording, xn::DepthMetaData& into);

}  // namespace GrabberTesting
