#pragma once
// Device timestamps as wall-clock stamps, so stamps from several machines can be merged:
// each frame's device time (microseconds) plus an offset fixed at the first frame, so the
// stamps keep the device's own spacing. Depth and colour share the offset, so a pair keeps
// its gap. The offset is fixed again (anchors() counts it) when the mapped stamp runs
// ahead of the clock or falls behind it by more than a bound: a recording that loops or
// is sought back, or a device clock that drifts from the machine's (chrony keeps the
// machines' clocks together, not the sensor's).
#include <cstdint>

class StampClock {
public:
    // How far behind the clock a stamp may fall (delivery takes a few milliseconds)
    // before the offset is fixed again.
    static constexpr std::int64_t kLargestLagNanos = 250000000;

    // The stamp (nanoseconds since the epoch) of a frame with this device time, given
    // the clock now.
    std::int64_t stamp(std::uint64_t deviceMicros, std::int64_t nowNanos);
    // How often the offset has been fixed (1 after the first frame).
    int anchors() const { return anchorCount; }

private:
    bool anchored = false;
    std::uint64_t anchorDevice = 0;
    std::int64_t anchorNanos = 0;
    int anchorCount = 0;
};
