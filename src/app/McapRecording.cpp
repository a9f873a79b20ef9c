/*
 * Writes incoming frame sets to one MCAP file and turns the outcome into an exit status. start()
 * opens the recorder and sets the end time, record() passes frames on while going() holds, and
 * finish() closes the file and reports. A null `recorder` means nothing was opened, and `failed`
 * stays set after the first failed write.
 */
#include "McapRecording.h"

#include "RecordingName.h"

#include <ImageMirroring.h>
#include <McapRecorder.h>
#include <ofLog.h>
#include <SensorBaseline.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
const char* const kLogName = "depthview";
}  // namespace

// Only a reference is kept, so the arguments must outlive this object.
McapRecording::McapRecording(const ViewerArguments& chosen) : arguments(chosen) {}

// Defined here because unique_ptr needs the complete McapRecorder type to delete it; the header
// only declares it.
McapRecording::~McapRecording() = default;

bool McapRecording::wanted(const ViewerArguments& arguments) { return isMcapName(arguments.recordPath); }

bool McapRecording::start(SensorCapture& capture) {
    // Its messages describe the camera as it is: the images too.
    ImageMirroring::keepUnmirrored(capture, "depthview");
    recorder = std::make_unique<McapRecorder>();
    bool reported = false;
    std::string error;
    if (!recorder->open(arguments.recordPath, SensorBaseline::metres(capture, reported), error,
                        arguments.lz4 ? McapCompression::Lz4 : McapCompression::Zstd)) {
        ofLogError(kLogName) << "cannot record to \"" << arguments.recordPath << "\": " << error << "; nothing is recorded";
        // With the recorder gone, record() does nothing and finish() returns 1.
        recorder.reset();
        return false;
    }
    std::cout << "recording to " << arguments.recordPath
              << (arguments.recordSeconds > 0 ? " for " + std::to_string(static_cast<long long>(arguments.recordSeconds)) + " s" : std::string())
              << "; Ctrl+C stops" << std::endl;
    // The cast is needed because a duration in double does not convert implicitly to the clock's
    // own ticks. With no time limit this end is simply now, and going() does not look at it.
    until = std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(arguments.recordSeconds));
    return true;
}

void McapRecording::record(const FrameSet& frames) {
    // After a failure later frames are dropped, so the error is logged once.
    if (!recorder || failed) return;
    if (!recorder->record(frames)) {
        failed = true;
        ofLogError(kLogName) << "recording to " << arguments.recordPath << " stopped: " << recorder->failure()
                             << "; what was written before stays readable";
    }
}

bool McapRecording::going() const {
    return !failed && (arguments.recordSeconds <= 0 || std::chrono::steady_clock::now() < until);
}

int McapRecording::finish() {
    if (!recorder) return 1;
    const bool closed = recorder->close();
    const std::uint64_t depth = recorder->depthFrames(), colour = recorder->colourFrames();
    // A file without a single frame is removed and counts as a failure, even when it closed well.
    if (depth + colour == 0) {
        std::remove(arguments.recordPath.c_str());
        std::cout << "wrote no frame; " << arguments.recordPath << " is not kept" << std::endl;
        return 1;
    }
    std::cout << "wrote " << depth << " depth frames and " << colour << " colour frames to " << arguments.recordPath;
    if (!closed) std::cout << " (its summary could not be written: " << recorder->failure() << ")";
    std::cout << std::endl;
    return failed || !closed ? 1 : 0;
}
