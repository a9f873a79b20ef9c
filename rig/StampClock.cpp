/*
 * Adds a slowly moving offset to device time, carrying the offset and the latest clock reading
 * from call to call; a lag beyond the limit starts a new anchor, from which driftPpm() measures.
 */
#include "StampClock.h"

#include <algorithm>

std::int64_t StampClock::stamp(std::uint64_t deviceMicros, std::int64_t nowNanos) {
    const std::int64_t device = static_cast<std::int64_t>(deviceMicros) * 1000;
    // This frame's delay plus the true offset: never below the true offset.
    const std::int64_t seen = nowNanos - device;
    if (anchored) {
        const std::int64_t elapsed = std::max<std::int64_t>(0, nowNanos - lastNow);
        const std::int64_t allowed = offset + static_cast<std::int64_t>(static_cast<double>(elapsed) * kMostDriftPerSecond);
        const std::int64_t followed = std::min(allowed, seen);
        // The difference is how far the stamp trails the clock. A frame 20 ms later than usual, 33
        // ms after the last, lets the offset grow by 33 microseconds and is stamped about 19.97 ms
        // behind, so the anchor stays.
        if (seen - followed <= kLargestLagNanos) {
            offset = followed;
            lastNow = std::max(lastNow, nowNanos);
            return device + offset;
        }
    }
    anchored = true;
    offset = seen;
    lastNow = nowNanos;
    anchorNow = nowNanos;
    anchorOffset = seen;
    ++anchorCount;
    return nowNanos;
}

double StampClock::driftPpm() const {
    const std::int64_t span = lastNow - anchorNow;
    if (!anchored || span < 1000000000) return 0;
    // An offset grown by 20000 ns over 1 s is 20 ppm.
    return static_cast<double>(offset - anchorOffset) / static_cast<double>(span) * 1e6;
}
