#pragma once
// Keeps the main loop at or below a target frame rate: each frame has a slot on a steady
// schedule and the loop sleeps until the next one, so the rate does not drift with the
// work done in a frame. A loop that falls more than a frame behind starts a new schedule
// instead of rushing to catch up.
//
// Nothing is decided once and kept: where the buffer swap waits for the display, frames
// end at or after their slots and the pacer never sleeps; the frame the swap stops
// waiting (a window moved to another display, a compositor that stops pacing, a slow
// start that looked display-paced), the next slot is ahead and the pacer sleeps again.
#include <chrono>
#include "ofPrivate.h"

namespace ofkit OF_KIT_PRIVATE {

class ofFramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // 0 or less: never sleep.
    void setTargetRate(int framesPerSecond);
    int getTargetRate() const { return targetRate; }
    // Called once a frame, after the swap. Sleeps when the frame's slot is not over yet.
    void endFrame();

private:
    int targetRate = 60;
    bool scheduled = false;
    Clock::time_point nextSlot{};
};

}  // namespace ofkit
