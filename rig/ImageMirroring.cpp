/*
 * Compares what the capture says of its mirroring before and after an attempt to switch it off,
 * and turns the result into one of three outcomes; the second overload logs the matching text.
 */
#include "ImageMirroring.h"

#include <ofLog.h>

namespace ImageMirroring {

// The extern declarations in the header give these constants external linkage; const alone would
// keep them inside this translation unit.
const char* const kTurnedOff =
    "the configuration mirrors the images; mirror is turned off, so the images agree with camera_info and the "
    "transforms";
const char* const kStaysMirrored =
    "the source's images are mirrored and stay so: clouds and images do not agree with camera_info and the "
    "transforms (record without <Mirror on=\"true\"/>)";

// Asks isMirrored() again after setMirror(false) succeeds, so a source that accepts the switch but
// goes on mirroring counts as StaysMirrored.
Outcome keepUnmirrored(SensorCapture& capture) {
    if (!capture.isMirrored()) return Outcome::NotMirrored;
    // A recording's frames were mirrored as they were recorded: its node's switch changes nothing.
    if (!capture.isPlayingRecording() && capture.setMirror(false) && !capture.isMirrored()) return Outcome::TurnedOff;
    return Outcome::StaysMirrored;
}

void keepUnmirrored(SensorCapture& capture, const char* logName) {
    switch (keepUnmirrored(capture)) {
        case Outcome::NotMirrored: break;
        case Outcome::TurnedOff: ofLogNotice(logName) << kTurnedOff; break;
        case Outcome::StaysMirrored: ofLogWarning(logName) << kStaysMirrored; break;
    }
}

}  // namespace ImageMirroring
