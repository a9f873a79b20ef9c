#pragma once
// Work that must not overlap OpenNI's wait on the capture thread (what reads a node's
// frame while OpenNI may be writing the next into it): another thread posts it, the
// capture thread runs it between two waits, and the poster waits for it, bounded. Where
// no capture thread runs (not started, or ended) the poster runs it itself.
#include "core/LibraryPrivate.h"

#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace depthview DEPTHVIEW_PRIVATE {

class CaptureThreadTasks {
public:
    // Any thread but the capture thread's. True once `task` has run (here, or on the
    // capture thread); false when the capture thread did not take it within `timeout`,
    // and then it never runs.
    bool run(const std::function<void()>& task, std::chrono::milliseconds timeout);
    // Before the capture thread starts (on the thread that starts it); then, on the
    // capture thread, each posted task between two waits, and at its end what is left.
    void captureStarted();
    void runPosted();
    void captureEnded();

private:
    struct Task {
        std::function<void()> work;
        enum class State { Posted, Running, Done, Dropped } state = State::Posted;
    };
    Poco::FastMutex mutex;
    Poco::Condition changed;
    std::deque<std::shared_ptr<Task>> posted;
    bool captureRunning = false;
};

}  // namespace depthview
