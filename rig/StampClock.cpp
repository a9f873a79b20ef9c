#include "StampClock.h"

std::int64_t StampClock::stamp(std::uint64_t deviceMicros, std::int64_t nowNanos) {
    if (anchored) {
        const std::int64_t sinceAnchor = (static_cast<std::int64_t>(deviceMicros) - static_cast<std::int64_t>(anchorDevice)) * 1000;
        const std::int64_t mapped = anchorNanos + sinceAnchor;
        const std::int64_t lag = nowNanos - mapped;
        if (lag >= 0 && lag <= kLargestLagNanos) return mapped;
    }
    anchored = true;
    anchorDevice = deviceMicros;
    anchorNanos = nowNanos;
    ++anchorCount;
    return nowNanos;
}
