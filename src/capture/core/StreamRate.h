#pragma once
// A stream's own frame rate, from the frame IDs and timestamps the sensor gives its
// frames (not from how often anyone looks): frames counted by ID over at least a second
// of timestamps. IDs or timestamps that go back (a recording starting over) begin a new
// measure.
#include <cstdint>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

class StreamRate {
public:
    void frame(std::uint32_t frameId, std::uint64_t timestampMicros) {
        if (!started || frameId < firstId || timestampMicros < firstTime) {
            started = true;
            firstId = frameId;
            firstTime = timestampMicros;
            return;
        }
        const std::uint64_t span = timestampMicros - firstTime;
        if (span < 1000000) return;
        rate = static_cast<float>(frameId - firstId) * 1e6f / static_cast<float>(span);
        firstId = frameId;
        firstTime = timestampMicros;
    }
    // Frames a second; 0 until a second has been measured.
    float get() const { return rate; }

private:
    bool started = false;
    std::uint32_t firstId = 0;
    std::uint64_t firstTime = 0;
    float rate = 0.0f;
};

}  // namespace depthview
