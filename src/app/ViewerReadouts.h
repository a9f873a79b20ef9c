#pragma once
// The texts the viewer draws over its images: the information lines and the pointer's
// depth. Each is made from the grabber's state at the time.
#include "OpenNIGrabber.h"

#include <string>
#include <vector>

namespace ViewerReadouts {

// One line per stream, then one for registration and mirror, and for a recording one for
// where its playback is ("playback frame n / N, speed x1, loop on").
// `sensor` (sensorLine's, where a sensor is open) goes first.
std::vector<std::string> information(OpenNIGrabber& grabber, const std::string& sensor = "");
// Which sensor is open: "sensor NAME, serial S, index I" (what it tells of itself); empty
// for a recording. Asked once, at set-up: a real sensor answers over USB.
std::string sensorLine(OpenNIGrabber& grabber);
// The window's title: "depthview", and on a live sensor which one ("depthview: NAME
// SERIAL"), for the user with several windows or a task bar to tell them apart.
std::string windowTitle(OpenNIGrabber& grabber);
// A log line as the window shows it while nothing moves: a recording OpenNI cannot play
// (one cut short by a crash or a full disk has lost its index) gets the repair command
// beside it, which the log line has no room for.
std::string onScreenNotice(const std::string& logged);
// A playback speed as the viewer writes it: x2, x1, /2.
std::string speed(double factor);
// The depth under window point (x, y): over the depth image (drawn at the top-left
// corner), or over the colour image (right of it) while registration is on. Empty
// elsewhere.
std::string pointer(OpenNIGrabber& grabber, int x, int y);

}  // namespace ViewerReadouts
