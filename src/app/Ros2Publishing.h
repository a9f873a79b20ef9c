#pragma once
// depthview --ros2 NAMESPACE: the capture's streams as a ROS 2 depth camera node on DDS
// (see DdsCamera), beside the other headless outputs, from the same capture.
#include "SensorCapture.h"
#include "ViewerArguments.h"

#include <memory>

class DdsCamera;

class Ros2Publishing {
public:
    explicit Ros2Publishing(const ViewerArguments& arguments);
    ~Ros2Publishing();
    // Joins the ROS domain, sends the static transforms and says so; false (it has said
    // why) when DDS or the environment refused.
    bool start(SensorCapture& capture);
    void publish(const FrameSet& frames);
    // Says how many messages each topic had built.
    void stop();

    Ros2Publishing(const Ros2Publishing&) = delete;
    Ros2Publishing& operator=(const Ros2Publishing&) = delete;

private:
    const ViewerArguments& arguments;
    std::unique_ptr<DdsCamera> camera;
};
