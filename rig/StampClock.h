#pragma once
// Device timestamps as wall-clock stamps, so stamps from several machines can be merged:
// each frame's device time (microseconds) plus an offset, so the stamps keep the device's
// own spacing. Depth and colour share the offset, so a pair keeps its gap.
//
// The offset follows the device's clock as it drifts from the machine's, continuously: it
// is the smallest delivery delay seen, allowed to grow by at most kMostDriftPerSecond (a
// device clock that runs slow) and taken at once where a frame would otherwise be stamped
// ahead of the clock (one that runs fast). A frame delayed longer than usual changes
// nothing. It is fixed afresh (anchors() counts it) only where a stamp would fall behind
// the clock by more than kLargestLagNanos: a recording that loops, is sought back or
// plays slower than it was recorded.
#include <cstdint>

class StampClock {
public:
    static constexpr std::int64_t kLargestLagNanos = 250000000;
    // How fast the offset may grow: 1000 ppm, ten times a cheap crystal's drift.
    static constexpr double kMostDriftPerSecond = 1e-3;

    // The stamp (nanoseconds since the epoch) of a frame with this device time, given
    // the clock now.
    std::int64_t stamp(std::uint64_t deviceMicros, std::int64_t nowNanos);
    // How often the offset has been fixed afresh (1 after the first frame).
    int anchors() const { return anchorCount; }
    // The offset now (stamp - device time), and how fast the device's clock drifts from
    // the machine's since the last anchor (parts per million; positive: the device's runs
    // slow), 0 until a second has passed.
    std::int64_t offsetNanos() const { return offset; }
    double driftPpm() const;

private:
    bool anchored = false;
    std::int64_t offset = 0;
    std::int64_t lastNow = 0;
    std::int64_t anchorNow = 0, anchorOffset = 0;
    int anchorCount = 0;
};
