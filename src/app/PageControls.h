#pragma once
// What the browser view's buttons do to the capture (ControlDesk.h carries them to the
// program's thread): pause, play and step a recording; start and stop a recording, named
// by the time as the window's c key names it, in the working directory (nothing of the
// request reaches the file's name).
#include "ControlDesk.h"
#include "SensorCapture.h"

#include <string>

class PageControls {
public:
    explicit PageControls(SensorCapture& capture) : capture(capture) {}
    ControlDesk::Answer carryOut(const std::string& action);

private:
    std::string playbackFrame(const std::string& before) const;
    SensorCapture& capture;
    std::string recordingName;  // the recording the page started, while it runs
};
