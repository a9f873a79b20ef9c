// The plugin's one entry: plays a recording and answers the depth at its centre.
#include <SensorCapture.h>
#include <ofLog.h>

#include <chrono>

extern "C" __attribute__((visibility("default"))) int centreDepth(const char* recording) {
    ofSetLogLevel(OF_LOG_WARNING);
    SensorCapture capture;
    if (!capture.setupWithFile(recording)) return -1;
    const std::shared_ptr<const FrameSet> frames = capture.waitForFrames(0, std::chrono::seconds(5));
    if (!frames || !frames->depth) return -1;
    const ofPixels_<unsigned short>& depth = frames->depth->millimetres;
    return depth[static_cast<std::size_t>(depth.getHeight() / 2) * depth.getWidth() + depth.getWidth() / 2];
}
