/*
 * Maps device time to ROS time through one anchor pair, replacing the anchor whenever the result
 * leaves the allowed lag.
 */
#include "StampClock.h"

ros::Time StampClock::stamp(std::uint64_t deviceMicros, const ros::Time& now) {
    if (anchored) {
        // Converted before subtracting: a device time earlier than the anchor gives a negative
        // interval, where unsigned subtraction would wrap to a huge one.
        const double sinceAnchor = (static_cast<double>(deviceMicros) - static_cast<double>(anchorDevice)) * 1e-6;
        const ros::Time mapped = anchorTime + ros::Duration(sinceAnchor);
        const double lag = (now - mapped).toSec();
        if (lag >= 0.0 && lag <= kLargestLagSeconds) return mapped;
    }
    anchored = true;
    anchorDevice = deviceMicros;
    anchorTime = now;
    ++anchorCount;
    return now;
}
