#pragma once
// camera_info and the transforms describe the camera as it is; a mirrored image (the
// shipped configuration mirrors, for a viewer facing its user) puts every cloud in the
// wrong place against them, and clouds of several sensors do not meet. The ROS programs
// turn a sensor's mirror off; a recording's frames stay as they were recorded.
#include <SensorCapture.h>

namespace ImageMirroring {

enum class Outcome { NotMirrored, TurnedOff, StaysMirrored };
Outcome keepUnmirrored(SensorCapture& capture);

// What to say of each outcome but the first, as one line.
extern const char* const kTurnedOff;
extern const char* const kStaysMirrored;

// keepUnmirrored(), and its line logged under `logName` (a notice, or a warning).
void keepUnmirrored(SensorCapture& capture, const char* logName);

}  // namespace ImageMirroring
