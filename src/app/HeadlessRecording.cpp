/*
 * Runs one recording through the capture: start opens it and sets the deadline, going is polled by
 * the caller's loop, and finish closes it and turns the result into an exit status.
 */
#include "HeadlessRecording.h"

#include <iostream>
#include <string>

bool HeadlessRecording::start(SensorCapture& capture) {
    const RecordingCodec codec = arguments.lossless ? RecordingCodec::Lossless : RecordingCodec::Compressed;
    if (!capture.startRecording(arguments.recordPath, codec)) return false;
    std::cout << "recording to " << arguments.recordPath
              << (arguments.recordSeconds > 0 ? " for " + std::to_string(static_cast<long long>(arguments.recordSeconds)) + " s" : std::string())
              << "; Ctrl+C stops" << std::endl;
    // Counted from after the recording has started, so the time spent opening it is not taken off.
    // With 0 seconds this deadline is already past, and going ignores it.
    until = std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(arguments.recordSeconds));
    return true;
}

bool HeadlessRecording::going(const SensorCapture& capture) const {
    return capture.isRecording() && (arguments.recordSeconds <= 0 || std::chrono::steady_clock::now() < until);
}

int HeadlessRecording::finish(SensorCapture& capture) {
    // Has to be read before stopRecording, after which a recording that ended by itself looks the
    // same as one stopped here.
    const bool stoppedByDisk = !capture.isRecording();
    capture.stopRecording();
    const SensorCapture::RecordingCounts counts = capture.getRecordingCounts();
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
