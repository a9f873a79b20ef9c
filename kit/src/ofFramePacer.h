#pragma once
// Paces the main loop to a target frame rate where the buffer swap does not wait for the
// display: each frame has a slot on a steady schedule and the loop sleeps until the next
// one, so the rate does not drift with the work done in a frame. A loop that falls more
// than a frame behind starts a new schedule instead of rushing to catch up.
//
// Whether the swap waits is measured: the first frames after a change of settings run
// unpaced, and pacing starts only if they ran clearly faster than the target.
#include <chrono>
#include <vector>
#include "ofPrivate.h"

namespace ofkit OF_KIT_PRIVATE {

class ofFramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // 0 or less: never sleep.
    void setTargetRate(int framesPerSecond);
    int getTargetRate() const { return targetRate; }
    // Paces from the first frame on, without measuring (for a swap known not to wait).
    void setAlwaysPace(bool always);
    // Called once a frame, after the swap. Sleeps when the frame's slot is not over yet.
    void endFrame();
    // True once the loop is being paced by this object rather than by the display.
    bool isPacing() const { return state == State::Pacing; }

private:
    enum class State { Measuring, Pacing, DisplayPaced };
    void restart();

    int targetRate = 60;
    bool alwaysPace = false;
    State state = State::Measuring;
    std::vector<double> measuredIntervals;
    Clock::time_point previousEnd{};
    bool havePreviousEnd = false;
    Clock::time_point nextSlot{};
};

}  // namespace ofkit
