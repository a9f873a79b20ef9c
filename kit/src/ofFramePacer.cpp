#include "ofFramePacer.h"

#include <algorithm>
#include <thread>

namespace ofkit {

void ofFramePacer::setTargetRate(int framesPerSecond) {
    targetRate = std::max(0, framesPerSecond);
    scheduled = false;
}

void ofFramePacer::endFrame() {
    if (targetRate <= 0) return;
    const Clock::time_point now = Clock::now();
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetRate));
    if (!scheduled) {
        scheduled = true;
        nextSlot = now;
    }
    nextSlot += period;
    if (nextSlot <= now) {
        // Behind schedule: a frame more than one slot late starts a new schedule.
        if (now - nextSlot > period) nextSlot = now;
        return;
    }
    std::this_thread::sleep_until(nextSlot);
}

}  // namespace ofkit
