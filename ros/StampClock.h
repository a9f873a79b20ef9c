#pragma once
// Device timestamps as ROS time, so stamps from several machines can be merged: each
// frame's device time (microseconds) plus an offset fixed at the first frame, so the
// stamps keep the device's own spacing. Depth and colour share the offset, so a pair keeps
// its gap. The offset is fixed again (anchors() counts it) when the mapped stamp runs ahead of the
// ROS clock or falls behind it by more than a bound: a recording that loops or is sought
// back, or a device clock that drifts from the machine's (chrony keeps the machines' clocks
// together, not the sensor's).
#include <ros/time.h>

#include <cstdint>

class StampClock {
public:
    // How far behind the ROS clock a stamp may fall (delivery takes a few milliseconds)
    // before the offset is fixed again.
    static constexpr double kLargestLagSeconds = 0.25;

    // The stamp of a frame with this device time, given the ROS clock now.
    ros::Time stamp(std::uint64_t deviceMicros, const ros::Time& now);
    // How often the offset has been fixed (1 after the first frame).
    int anchors() const { return anchorCount; }

private:
    bool anchored = false;
    std::uint64_t anchorDevice = 0;
    ros::Time anchorTime;
    int anchorCount = 0;
};
