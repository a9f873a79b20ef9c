// When the loop draws, while the application draws on demand: on an event, on a wake
// (ofRequestFrame, from any thread), or at a time asked for (ofRequestFrameAt, at most 32
// pending); in between the loop sleeps on the wake and the X connection. Input the loop
// cannot wait on (the console, Wayland, SDL's own signal handlers) is looked for every
// 10 or 100 ms.
#include "window/WindowState.h"

#include "ofAppRunner.h"
#include "ofQuitSignals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ofkit OF_KIT_PRIVATE {
namespace window {

// Frames asked for with ofRequestFrameAt, kept until drawn; a handful at most in use.
constexpr std::size_t kMostFramesAskedFor = 32;

double earliestFrameAskedFor() {
    const WindowState& s = state();
    const std::vector<double>& asked = s.framesAskedFor;
    const double earliest = asked.empty() ? std::numeric_limits<double>::infinity() : *std::min_element(asked.begin(), asked.end());
    return std::min(earliest, s.idleFrameDue);
}

void forgetFramesDueBy(double now) {
    std::vector<double>& asked = state().framesAskedFor;
    asked.erase(std::remove_if(asked.begin(), asked.end(), [now](double due) { return due <= now; }), asked.end());
    state().idleFrameDue = std::numeric_limits<double>::infinity();  // a frame is drawn now
}

namespace {

// How long the loop may sleep before it must look again without being woken: input on
// the console (KMSDRM) and under Wayland comes in on descriptors SDL keeps to itself, and
// SDL's own quit signal handlers (where the application did not take the signals) only
// queue an event.
int longestSleepMilliseconds() {
    const WindowState& s = state();
    if (s.displayConnection < 0 && !s.offscreen) return 10;
    if (!ofQuitSignalsHandled()) return 100;
    return -1;
}

}  // namespace

// Sleeps until something may have changed: an event, a wake, or a frame asked for.
void sleepUntilSomethingChanges() {
    WindowState& s = state();
    SDL_PumpEvents();  // moves what the display already sent into the queue
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
    int timeout = longestSleepMilliseconds();
    const double due = earliestFrameAskedFor();
    if (due != std::numeric_limits<double>::infinity()) {
        const double left = std::max(0.0, due - elapsedSeconds());
        const int untilDue = static_cast<int>(std::ceil(left * 1000.0));
        timeout = timeout < 0 ? untilDue : std::min(timeout, untilDue);
    }
    s.loopWake.wait(s.displayConnection, timeout);
}

void wakeTheLoop() { state().loopWake.wake(); }

}  // namespace window
}  // namespace ofkit

using namespace ofkit::window;

void ofSetDrawOnDemand(bool onDemand) {
    state().drawOnDemand = onDemand;
    wakeTheLoop();  // a loop asleep on the old setting looks again
}

bool ofIsDrawingOnDemand() { return state().drawOnDemand; }

void ofRequestFrame() { wakeTheLoop(); }

void ofRequestFrameAt(float elapsed) {
    std::vector<double>& asked = state().framesAskedFor;
    if (std::find(asked.begin(), asked.end(), static_cast<double>(elapsed)) != asked.end()) return;
    if (asked.size() >= kMostFramesAskedFor) {  // the latest makes way: it is asked for again later
        auto latest = std::max_element(asked.begin(), asked.end());
        if (*latest <= elapsed) return;
        asked.erase(latest);
    }
    asked.push_back(elapsed);
}

void ofRequestIdleFrameAt(float elapsed) { state().idleFrameDue = elapsed; }
