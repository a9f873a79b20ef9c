#include "HeadlessRecording.h"

#include "GrabberSource.h"

#include <ofQuitSignals.h>
#include <ofLog.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace HeadlessRecording {

int run(const ViewerArguments& arguments) {
    ofSetLogLevel(SensorCapture::logName, OF_LOG_NOTICE);
    SensorCapture grabber;
    grabber.useTexture = false;  // no window, no GL
    if (!openSource(grabber, arguments.source, arguments.path, arguments.device)) {
        std::cerr << "depthview: nothing to record" << std::endl;
        return 1;
    }
    const RecordingCodec codec = arguments.lossless ? RecordingCodec::Lossless : RecordingCodec::Compressed;
    if (!grabber.startRecording(arguments.recordPath, codec)) return 1;
    std::cout << "recording to " << arguments.recordPath
              << (arguments.recordSeconds > 0 ? " for " + std::to_string(static_cast<long long>(arguments.recordSeconds)) + " s" : std::string())
              << "; Ctrl+C stops" << std::endl;
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::duration<double>(arguments.recordSeconds);
    while (!ofQuitSignalled() && grabber.isRecording() &&
           (arguments.recordSeconds <= 0 || std::chrono::steady_clock::now() < until)) {
        grabber.update();  // takes the frames, and says when a stream goes quiet
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool stoppedByDisk = !grabber.isRecording();
    grabber.stopRecording();
    const SensorCapture::RecordingCounts counts = grabber.getRecordingCounts();
    if (counts.depthFrames + counts.colourFrames == 0) {
        std::cout << "wrote no frame; " << arguments.recordPath << " is not kept" << std::endl;
        return 1;
    }
    std::cout << "wrote " << counts.depthFrames << " depth frames and " << counts.colourFrames << " colour frames to "
              << arguments.recordPath;
    if (counts.droppedFrames > 0) std::cout << " (" << counts.droppedFrames << " dropped: the disk was too slow)";
    std::cout << std::endl;
    return stoppedByDisk ? 1 : 0;
}

}  // namespace HeadlessRecording
