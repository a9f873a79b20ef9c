#include "ofFramePacer.h"

#include <algorithm>
#include <thread>

namespace ofkit {

namespace {
// Frames measured before deciding; the first few (set-up, first uploads) are left out.
constexpr std::size_t kFramesToSkip = 5;
constexpr std::size_t kFramesToMeasure = 30;
// Faster than this share of the target's interval, the swap is taken not to wait.
constexpr double kFasterThanTarget = 0.8;
}  // namespace

void ofFramePacer::setTargetRate(int framesPerSecond) {
    targetRate = std::max(0, framesPerSecond);
    restart();
}

void ofFramePacer::setAlwaysPace(bool always) {
    alwaysPace = always;
    restart();
}

void ofFramePacer::restart() {
    state = alwaysPace ? State::Pacing : State::Measuring;
    measuredIntervals.clear();
    havePreviousEnd = false;
    nextSlot = Clock::now();
}

void ofFramePacer::endFrame() {
    if (targetRate <= 0) return;
    const Clock::time_point now = Clock::now();
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetRate));

    if (state == State::Measuring) {
        if (havePreviousEnd) measuredIntervals.push_back(std::chrono::duration<double>(now - previousEnd).count());
        previousEnd = now;
        havePreviousEnd = true;
        if (measuredIntervals.size() < kFramesToSkip + kFramesToMeasure) return;
        std::vector<double> sample(measuredIntervals.begin() + kFramesToSkip, measuredIntervals.end());
        std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end());
        const double median = sample[sample.size() / 2];
        state = median < kFasterThanTarget / targetRate ? State::Pacing : State::DisplayPaced;
        nextSlot = now;
    }
    if (state != State::Pacing) return;

    nextSlot += period;
    if (nextSlot <= now) {
        // Behind schedule: a frame more than one slot late starts a new schedule.
        if (now - nextSlot > period) nextSlot = now;
        return;
    }
    std::this_thread::sleep_until(nextSlot);
}

}  // namespace ofkit
