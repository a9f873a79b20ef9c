/*
 * Passes work from other threads to the capture thread through a queue, with one mutex guarding
 * the queue, the running flag and each task's state. run() posts a task and waits on the
 * condition; runPosted() takes tasks in order, runs them unlocked and wakes the posters.
 * captureStarted() opens the queue, and captureEnded() closes it and then drains it.
 */
#include "core/CaptureThreadTasks.h"

#include <Poco/ScopedLock.h>

namespace depthview {

bool CaptureThreadTasks::run(const std::function<void()>& task, std::chrono::milliseconds timeout) {
    // Shared with the queue, because a poster that gives up returns while its entry is still
    // queued.
    auto posting = std::make_shared<Task>();
    posting->work = task;
    bool queued;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        // Read under the mutex that captureEnded() takes to clear it, so a task is either queued
        // before the final drain or run by its poster.
        queued = captureRunning;
        if (queued) posted.push_back(posting);
    }
    if (!queued) {  // no capture thread to leave OpenNI to
        task();
        return true;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    Poco::ScopedLock<Poco::FastMutex> guard(mutex);
    for (;;) {
        switch (posting->state) {
            case Task::State::Done: return true;
            case Task::State::Dropped: return false;
            case Task::State::Running:  // under way: it ends by itself, or with the capture
                changed.wait(mutex);
                continue;
            case Task::State::Posted: break;
        }
        // Rounded up, so 0.4 ms left waits 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The entry stays queued; runPosted() discards it on seeing this state.
            posting->state = Task::State::Dropped;
            return false;
        }
        // The result is not needed: the loop reads the state and the clock again, which also
        // covers wake-ups meant for another poster.
        changed.tryWait(mutex, static_cast<long>(left.count()));
    }
}

void CaptureThreadTasks::captureStarted() {
    Poco::ScopedLock<Poco::FastMutex> guard(mutex);
    captureRunning = true;
}

void CaptureThreadTasks::runPosted() {
    for (;;) {
        std::shared_ptr<Task> next;
        {
            Poco::ScopedLock<Poco::FastMutex> guard(mutex);
            while (!posted.empty() && !next) {
                next = posted.front();
                posted.pop_front();
                if (next->state != Task::State::Posted) next.reset();  // given up meanwhile
            }
            if (!next) return;
            next->state = Task::State::Running;
        }
        next->work();  // outside the lock: it may take a while, and log
        {
            Poco::ScopedLock<Poco::FastMutex> guard(mutex);
            next->state = Task::State::Done;
        }
        changed.broadcast();
    }
}

void CaptureThreadTasks::captureEnded() {
    // What was posted still runs, here: no OpenNI wait follows.
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        // Cleared before the drain, so nothing can be queued after the last look.
        captureRunning = false;
    }
    runPosted();
}

}  // namespace depthview
