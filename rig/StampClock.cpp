#include "StampClock.h"

std::int64_t StampClock::stamp(std::uint64_t deviceMicros, std::int64_t nowNanos) {
    const std::int64_t device = static_cast<std::int64_t>(deviceMicros) * 1000;
    const std::int64_t observed = nowNanos - device;  // the true offset plus this frame's delay
    if (!anchored || observed - offset > kJumpNanos || offset - observed > kJumpNanos) {
        anchored = true;
        offset = observed;
        ++anchorCount;
    } else if (observed < offset) {
        offset = observed;  // a frame that came quicker: the offset held more delay than that
    } else {
        offset += (observed - offset) / kFollow;  // still at or below `observed`: never ahead
    }
    return device + offset;
}
