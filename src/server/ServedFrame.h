#pragma once
// One frame as the browser view serves it: the grabber's frame set (shared, read-only,
// never copied for the server or for any client) and what the page shows beside it.
#include "FramePacking.h"

#include <FrameSet.h>

#include <cstdint>
#include <memory>
#include <mutex>

struct ServedFrame {
    std::uint64_t sequence = 0;  // counted by the hub: larger is newer
    std::shared_ptr<const FrameSet> frames;
    float maxDepth = 0, depthRate = 0, colourRate = 0;
    // When the application's thread took the frame (within a few milliseconds of the
    // grabber publishing it): microseconds of the system's monotonic clock.
    std::uint64_t takenMicros = 0;

    // Null for a stream that is not live or has sent nothing yet.
    const DepthFrame* depth() const { return frames ? frames->depth.get() : nullptr; }
    const ColourFrame* colour() const { return frames ? frames->colour.get() : nullptr; }

    // The compact stream's bytes of this frame, packed by the first caller; any thread.
    const PackedFrame& packed(const ColourEncoder& encodeColour) const {
        std::call_once(packing, [&] { packedBytes = FramePacking::pack(depth(), colour(), encodeColour); });
        return packedBytes;
    }

private:
    mutable std::once_flag packing;
    mutable PackedFrame packedBytes;
};
