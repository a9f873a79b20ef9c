// The playback keys of the viewer (space, . , PageUp PageDown + - l): they steer a
// recording that plays, and say for a live sensor that they are for recordings.
#include "testApp.h"

#include "ViewerReadouts.h"

#include <ofAppRunner.h>
#include <ofKeys.h>

#include <algorithm>
#include <string>

// Returns true only when the key was a playback key and a recording plays. With a live sensor it
// shows the message but returns false, so the caller sees the key as not taken.
bool testApp::playbackKey(int key) {
    const bool isPlaybackKey = key == ' ' || key == '.' || key == ',' || key == '+' || key == '-' || key == 'l' ||
                               key == OF_KEY_PAGE_UP || key == OF_KEY_PAGE_DOWN;
    if (!isPlaybackKey) return false;
    const float now = ofGetElapsedTimef();
    if (!grabber.isPlayingRecording()) {
        status.say("playback controls are for recordings", now);
        return false;
    }
    // Signed copies, because the frame number is unsigned: at frame 4, going back 10 must give -6
    // for the clamp below and not wrap to a huge number.
    const long frame = static_cast<long>(grabber.getPlaybackFrame());
    const long count = static_cast<long>(grabber.getPlaybackFrameCount());
    switch (key) {
        case ' ':
            grabber.setPaused(!grabber.isPaused());
            // The state is read back after the change, so the line shows what the grabber did and
            // not what was asked.
            if (grabber.isPaused()) {
                sayPlaybackFrame("paused at ");
            } else {
                status.say("playing", now);
            }
            break;
        case '.':
        case ',':
            if (!grabber.isPaused()) {
                status.say("pause first (space) to step frame by frame", now);
            } else {
                grabber.stepFrames(key == '.' ? 1 : -1);
                sayPlaybackFrame("");
            }
            break;
        // Frames count from 1 here: from frame 4 this goes to max(1, -6) = 1.
        case OF_KEY_PAGE_UP: grabber.seekToFrame(static_cast<XnUInt32>(std::max(1L, frame - 10))); sayPlaybackFrame(""); break;
        case OF_KEY_PAGE_DOWN:
            // Near the end it stops at the last frame: from 295 of 300 it goes to min(300, 305) =
            // 300.
            grabber.seekToFrame(static_cast<XnUInt32>(std::min(count, frame + 10)));
            sayPlaybackFrame("");
            break;
        case '+':
        case '-': {
            const double speed = grabber.getPlaybackSpeed();
            // Each press doubles or halves the speed. A refused change is reported as the limit in
            // that direction, with the speed still in force.
            const bool changed = grabber.setPlaybackSpeed(key == '+' ? speed * 2 : speed / 2);
            status.say("playback speed " + ViewerReadouts::speed(grabber.getPlaybackSpeed()) +
                           (changed ? "" : (key == '+' ? " (the fastest)" : " (the slowest)")),
                       now);
            break;
        }
        case 'l':
            grabber.setLooping(!grabber.isLooping());
            status.say(grabber.isLooping() ? "loop on" : "loop off: playback stops at the last frame", now);
            break;
        default: break;
    }
    return true;
}

// Reads the position at the time of the call, so it must come after the step, seek or pause it
// reports.
void testApp::sayPlaybackFrame(const std::string& before) {
    status.say(before + "frame " + std::to_string(grabber.getPlaybackFrame()) + " / " +
                   std::to_string(grabber.getPlaybackFrameCount()),
               ofGetElapsedTimef());
}
