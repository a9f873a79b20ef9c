#pragma once
// An example of the grabber used as other applications use it: it plays a recording,
// draws colour and depth side by side and the coloured point cloud to their right.
#include "OpenNIGrabber.h"

#include <ofBaseApp.h>

#include <string>

class PlayerApp : public ofBaseApp {
public:
    explicit PlayerApp(std::string recordingPath) : recording(std::move(recordingPath)) {}

    void setup() override;
    void update() override;
    void draw() override;

private:
    std::string recording;
    OpenNIGrabber grabber;
};
