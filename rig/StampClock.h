#pragma once
// Device timestamps as wall-clock stamps, so stamps from several machines can be merged:
// each frame's device time (microseconds) plus an offset, so the stamps keep the device's
// own spacing and depth and colour of one moment keep their gap. The offset is the
// smallest "arrival minus device time" seen (delivery only ever adds delay), followed
// slowly upward frame by frame, so a device clock that drifts against the machine's
// (chrony keeps the machines' clocks together, not the sensor's) is followed continuously
// rather than by jumps. A stamp is never ahead of the clock. Where the device time jumps
// (a recording that loops or is sought, a sensor that restarts), the offset is taken
// afresh (anchors() counts it).
#include <cstdint>

class StampClock {
public:
    // A jump of the offset larger than this is the device's time jumping, not drift.
    static constexpr std::int64_t kJumpNanos = 1000000000;
    // Each frame closes 1/kFollow of the gap between the offset and a later arrival: a
    // device clock 200 ppm slow is followed within about 2 ms at 30 frames a second, and
    // one late frame moves the stamps by a 256th of its delay.
    static constexpr std::int64_t kFollow = 256;

    // The stamp (nanoseconds since the epoch) of a frame with this device time, given
    // the clock now.
    std::int64_t stamp(std::uint64_t deviceMicros, std::int64_t nowNanos);
    // How often the offset has been taken afresh (1 after the first frame).
    int anchors() const { return anchorCount; }
    // The offset now: stamp minus device time, nanoseconds.
    std::int64_t offsetNanos() const { return offset; }

private:
    bool anchored = false;
    std::int64_t offset = 0;
    int anchorCount = 0;
};
