#pragma once
// The viewer's snapshot: what the window shows and the raw depth behind it, as two PNG
// files named after the date and time, in the working directory.
#include "OpenNIGrabber.h"

#include <string>

namespace ScreenSnapshot {

// Call after everything of the frame is drawn. Returns the line to show: both paths, or
// what could not be written.
std::string take(OpenNIGrabber& grabber);

}  // namespace ScreenSnapshot
