#pragma once
// What both ROS nodes tell /diagnostics once a second (diagnostic_msgs/DiagnosticStatus,
// as rqt_runtime_monitor and the diagnostic aggregator read it): whether the sensor
// delivers, each stream's rate, the frame sets published and missed, and how the stamps
// follow the device's clock (the offset, the drift, how often the offset was taken afresh).
// Each node fills its own message type from these.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace CameraStatus {

struct Reading {
    std::string name;        // "/kitchen/depthview: camera"
    std::string hardwareId;  // the sensor's serial, or the recording
    bool delivering = true;  // false: a live stream has sent nothing for two seconds
    float depthRate = 0, colourRate = 0;
    unsigned long long frameSets = 0, missedSets = 0;
    std::int64_t stampOffsetNanos = 0;
    double driftPpm = 0;
    int stampAnchors = 0;
};

// DiagnosticStatus's OK (0) or WARN (1).
std::uint8_t level(const Reading& reading);
const char* message(const Reading& reading);
// The key-value pairs, in the order they are shown.
std::vector<std::pair<std::string, std::string>> values(const Reading& reading);

}  // namespace CameraStatus
