/*
 * Runs the program without a window: it opens the source, starts the requested outputs, then loops
 * on one thread until a quit signal or the recording's end. Each round updates the capture,
 * carries out the browser page's requests, and hands a new frame set to the outputs that take
 * them. Servers are stopped before the recording is finished, and the recording decides the exit
 * status.
 */
#include "HeadlessSession.h"

#include "BrowserServing.h"
#include "GrabberSource.h"
#include "HeadlessRecording.h"
#ifdef DEPTHVIEW_WITH_ROS2
#include "Ros2Publishing.h"
#endif
#ifdef DEPTHVIEW_WITH_FOXGLOVE
#include "FoxgloveServing.h"
#endif
#ifdef DEPTHVIEW_WITH_MCAP
#include "McapRecording.h"
#endif

#include <ofLog.h>
#include <ofQuitSignals.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

namespace HeadlessSession {

int run(const ViewerArguments& arguments) {
    ofSetLogLevel(SensorCapture::logName, OF_LOG_NOTICE);
    if (arguments.serve) ofSetLogLevel("depthview", OF_LOG_NOTICE);
    SensorCapture capture;
    capture.useTexture = false;  // no window, no GL
    // Only the browser view shows the grey picture (its /depth.png); recordings, Foxglove
    // and ROS 2 carry the samples.
    capture.setDepthImages(arguments.serve);
    capture.setFrameSetsOnly(true);  // every output here reads frame sets: one copy a frame
    if (!openSource(capture, arguments.source, arguments.path, arguments.device)) {
        std::cerr << "depthview: nothing to " << (arguments.recordsHeadless() ? "record" : arguments.serve || arguments.foxglove ? "serve" : "publish")
                  << std::endl;
        return 1;
    }
    // The outputs that can fail without leaving anything behind first; the recording,
    // which makes a file, last.
    std::unique_ptr<BrowserServing> serving;
    if (arguments.serve) {
        serving = std::make_unique<BrowserServing>(arguments);
        if (!serving->start()) return 1;
    }
    // True once some output takes its frames from the loop below. The recording that the capture
    // writes itself does not count.
    bool handsOutFrames = static_cast<bool>(serving);
#ifdef DEPTHVIEW_WITH_FOXGLOVE
    std::unique_ptr<FoxgloveServing> foxglove;
    if (arguments.foxglove) {
        foxglove = std::make_unique<FoxgloveServing>(arguments);
        // Returning early is enough to clean up: outputs already started are destroyed on the way
        // out, before the capture, which was declared first.
        if (!foxglove->start(capture)) return 1;
        handsOutFrames = true;
    }
#endif
#ifdef DEPTHVIEW_WITH_ROS2
    std::unique_ptr<Ros2Publishing> ros2;
    if (!arguments.ros2Namespace.empty()) {
        ros2 = std::make_unique<Ros2Publishing>(arguments);
        if (!ros2->start(capture)) return 1;
        handsOutFrames = true;
    }
#endif
    std::unique_ptr<HeadlessRecording> recording;
#ifdef DEPTHVIEW_WITH_MCAP
    std::unique_ptr<McapRecording> mcap;
    if (arguments.recordsHeadless() && McapRecording::wanted(arguments)) {
        mcap = std::make_unique<McapRecording>(arguments);
        if (!mcap->start(capture)) return 1;
        handsOutFrames = true;
    }
    // An MCAP recording takes the place of the capture's own, so at most one of the two recorders
    // exists.
    const bool recordsOni = arguments.recordsHeadless() && !mcap;
#else
    const bool recordsOni = arguments.recordsHeadless();
#endif
    if (recordsOni) {
        recording = std::make_unique<HeadlessRecording>(arguments);
        if (!recording->start(capture)) return 1;
    }

    // Sequence number of the last frame set handed out, so that the wait below asks for a newer
    // one.
    std::uint64_t had = 0;
    const auto recordingGoes = [&] {
#ifdef DEPTHVIEW_WITH_MCAP
        if (mcap && !mcap->going()) return false;
#endif
        // Without a recorder this stays true, and only a quit signal ends the loop.
        return !recording || recording->going(capture);
    };
    while (!ofQuitSignalled() && recordingGoes()) {
        capture.update();  // takes the frames, and says when a stream goes quiet
        if (serving) serving->carryOutControls(capture);
        if (!handsOutFrames) {
            // Nothing here waits for frames, so the pause keeps the loop from spinning: at most
            // about 50 rounds a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // The wait is bounded so that quit signals, page requests and the recording's end are
        // still noticed when the sensor delivers nothing.
        if (std::shared_ptr<const FrameSet> frames = capture.waitForFrames(had, std::chrono::milliseconds(50))) {
            had = frames->sequence;
#ifdef DEPTHVIEW_WITH_ROS2
            if (ros2) ros2->publish(*frames);
#endif
#ifdef DEPTHVIEW_WITH_FOXGLOVE
            if (foxglove) foxglove->publish(*frames);
#endif
#ifdef DEPTHVIEW_WITH_MCAP
            if (mcap) mcap->record(*frames);
#endif
            // Comes last because it gives the pointer away; the outputs above still read through
            // it.
            if (serving) serving->publish(capture, std::move(frames));
        }
    }
    if (serving) serving->stop();
#ifdef DEPTHVIEW_WITH_FOXGLOVE
    if (foxglove) foxglove->stop();
#endif
#ifdef DEPTHVIEW_WITH_ROS2
    if (ros2) ros2->stop();
#endif
#ifdef DEPTHVIEW_WITH_MCAP
    if (mcap) return mcap->finish();
#endif
    // finish needs the capture, which lives until this function returns.
    return recording ? recording->finish(capture) : 0;
}

}  // namespace HeadlessSession
