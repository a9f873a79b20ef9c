#pragma once
// depthview --record: records from the sensor (or a recording) without a window, for a
// number of seconds or until Ctrl+C, then says how many frames each stream wrote. This is
// how a computer without a screen records.
#include "SensorCapture.h"
#include "ViewerArguments.h"

#include <chrono>

class HeadlessRecording {
public:
    explicit HeadlessRecording(const ViewerArguments& arguments) : arguments(arguments) {}
    // Starts recording to --record's file and says so; false (it has said why) when the
    // capture refused.
    bool start(SensorCapture& capture);
    // Whether it is still recording: not stopped by a full disk, and --seconds not over.
    bool going(const SensorCapture& capture) const;
    // Stops, says what each stream wrote, and returns the process's exit status: 0 when
    // the recording was made and closed as asked, 1 when nothing was recorded or the disk
    // filled up.
    int finish(SensorCapture& capture);

private:
    const ViewerArguments& arguments;
    std::chrono::steady_clock::time_point until;
};
