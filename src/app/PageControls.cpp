/*
 * Turns an action word into a call on the capture and a yes-or-no answer with a line of text for
 * the page. "record" and "stop" work with any source; what follows them needs a recording that
 * plays. `recordingName` is set by a successful start and cleared by a stop, so it links the two
 * actions.
 */
#include "PageControls.h"

#include "RecordingName.h"

#include <ctime>

ControlDesk::Answer PageControls::carryOut(const std::string& action) {
    if (action == "record") {
        // A recording started elsewhere leaves `recordingName` empty, and the answer then gives no
        // name.
        if (capture.isRecording()) return {false, "already recording" + (recordingName.empty() ? "" : " to " + recordingName)};
        const std::string name = newRecordingName(std::time(nullptr));
        if (!capture.startRecording(name)) return {false, "the recording did not start: the console says why"};
        recordingName = name;
        return {true, "recording to " + name};
    }
    if (action == "stop") {
        if (!capture.stopRecording()) return {false, "nothing is being recorded"};
        const SensorCapture::RecordingCounts counts = capture.getRecordingCounts();
        const std::string name = recordingName;
        // Cleared only after the copy above, which the answer still needs.
        recordingName.clear();
        return {true, "recording stopped: " + std::to_string(counts.depthFrames) + " depth and " +
                          std::to_string(counts.colourFrames) + " colour frames" + (name.empty() ? "" : " in " + name)};
    }
    if (!capture.isPlayingRecording()) return {false, "playback controls are for recordings"};
    if (action == "pause") {
        if (!capture.setPaused(true)) return {false, "the playback did not pause"};
        return {true, playbackFrame("paused at ")};
    }
    if (action == "play") {
        if (!capture.setPaused(false)) return {false, "the playback did not go on"};
        return {true, "playing"};
    }
    // step
    if (!capture.isPaused()) return {false, "pause first to step frame by frame"};
    // A refused step still tells the position, as in "no frame after frame 300 / 300".
    if (!capture.stepFrames(1)) return {false, playbackFrame("no frame after ")};
    return {true, playbackFrame("")};
}

std::string PageControls::playbackFrame(const std::string& before) const {
    return before + "frame " + std::to_string(capture.getPlaybackFrame()) + " / " +
           std::to_string(capture.getPlaybackFrameCount());
}
