#pragma once
// depthview --record NAME.mcap: the streams recorded as MCAP (see McapRecorder) without a
// window, for a number of seconds or until Ctrl+C, from the same capture as the other
// headless outputs; then what each stream wrote, as for an ONI recording.
#include "SensorCapture.h"
#include "ViewerArguments.h"

#include <chrono>
#include <memory>

class McapRecorder;

class McapRecording {
public:
    explicit McapRecording(const ViewerArguments& arguments);
    ~McapRecording();
    // Whether --record names an MCAP file.
    static bool wanted(const ViewerArguments& arguments);
    // Creates the file and says so; false (it has said why) when it cannot.
    bool start(SensorCapture& capture);
    void record(const FrameSet& frames);
    // Not stopped by a failed write, and --seconds not over.
    bool going() const;
    // Closes the file, says what each stream wrote; the exit status as HeadlessRecording's.
    int finish();

private:
    const ViewerArguments& arguments;
    std::unique_ptr<McapRecorder> recorder;
    bool failed = false;
    std::chrono::steady_clock::time_point until;
};
