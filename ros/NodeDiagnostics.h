#pragma once
// What the node tells /diagnostics once a second (diagnostic_msgs, as rqt_runtime_monitor
// and the diagnostic aggregator read it): whether the sensor delivers, each stream's rate,
// the frame sets published and missed, and how its stamps follow the device's clock (the
// offset, the drift, how often the offset was taken afresh).
#include <diagnostic_msgs/DiagnosticArray.h>
#include <ros/time.h>

#include <cstdint>
#include <string>

namespace NodeDiagnostics {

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

diagnostic_msgs::DiagnosticArray message(const Reading& reading, const ros::Time& now);

}  // namespace NodeDiagnostics
