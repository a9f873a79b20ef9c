/*
 * Checks the thread base class: starting, stopping, joining, tracing and its lock. A derived class
 * loops in threadedFunction() while isThreadRunning() holds; stopThread() only clears that flag,
 * while waitForThread(true) clears it and joins. The helper threads count their work in atomics,
 * so a test can poll them while the thread runs.
 */
#include "ConsoleCapture.h"

#include <ofLog.h>
#include <ofThread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CountingThread : public ofThread {
public:
    // Joins here, while the counters and the overridden function still exist; by the time the base
    // destructor runs, the members the loop uses are gone.
    ~CountingThread() override { waitForThread(true); }
    std::atomic<int> cycles{0};
    std::atomic<bool> insideLock{false};
    std::atomic<bool> overlapSeen{false};
    int shared = 0;  // guarded by the mutex

    // Called from both the thread and the test. The exchange returns true if someone else is
    // already between lock and unlock, which records an overlap. The flag is cleared before
    // unlock(), or the next holder could take it for one.
    void touchShared() {
        lock();
        if (insideLock.exchange(true)) overlapSeen = true;
        ++shared;
        insideLock = false;
        unlock();
    }

protected:
    void threadedFunction() override {
        while (isThreadRunning()) {
            touchShared();
            ++cycles;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
};

class OneShotThread : public ofThread {
public:
    ~OneShotThread() override { waitForThread(true); }
    std::atomic<bool> ran{false};

protected:
    void threadedFunction() override { ran = true; }
};

// Polls for roughly two seconds or more and then gives up without a failure, so the expectations
// after the call have to check the result.
void waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Thread, StartsRunsCyclesAndStopsWhenJoined) {
    // At the verbose level nothing is filtered out, so the silence checked at the end comes from
    // the start argument and not from the log level.
    ofSetLogLevel(OF_LOG_VERBOSE);
    ConsoleCapture capture;
    CountingThread thread;
    EXPECT_FALSE(thread.isThreadRunning());
    thread.startThread(true, false);
    EXPECT_TRUE(thread.isThreadRunning());
    waitUntil([&] { return thread.cycles > 5; });
    thread.waitForThread(true);
    EXPECT_FALSE(thread.isThreadRunning());
    // Once joined, the count must not move any more, even after 20 ms, which is time for many
    // cycles.
    const int cyclesAtJoin = thread.cycles;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(thread.cycles, cyclesAtJoin);
    EXPECT_GT(cyclesAtJoin, 5);
    ofSetLogLevel(OF_LOG_NOTICE);
    // Started without tracing: its "started" and "stopped" lines stay silent.
    EXPECT_EQ(capture.out(), "");
    EXPECT_EQ(thread.getThreadName().rfind("Thread ", 0), 0u);
}

TEST(Thread, StartingTwiceWarnsUnderTheThreadsName) {
    CountingThread thread;
    thread.startThread(true, false);
    // Captured only after the first start, so that the warning from the second is all there is.
    ConsoleCapture capture;
    thread.startThread(true, false);
    EXPECT_EQ(capture.out(), "[" + thread.getThreadName() + ":warning] cannot start, thread already running\n");
}

TEST(Thread, VerboseStartTracesStartedAndStopped) {
    ofSetLogLevel(OF_LOG_VERBOSE);
    ConsoleCapture capture;
    {
        OneShotThread thread;
        thread.startThread(true, true);
        // The join makes sure that the "stopped" line has been written before the output is
        // compared.
        thread.waitForThread(true);
        EXPECT_TRUE(thread.ran);
        const std::string name = thread.getThreadName();
        ofSetLogLevel(OF_LOG_NOTICE);
        EXPECT_EQ(capture.out(), "[" + name + ":verbose] started\n[" + name + ":verbose] stopped\n");
    }
}

TEST(Thread, RunningFlagClearsWhenTheFunctionReturnsAndStopThreadDoesNotJoin) {
    OneShotThread once;
    once.startThread(true, false);
    // Nobody stops or joins this thread: the flag has to clear by itself once the function
    // returns.
    waitUntil([&] { return !once.isThreadRunning(); });
    EXPECT_TRUE(once.ran);
    EXPECT_FALSE(once.isThreadRunning());

    CountingThread counting;
    counting.startThread(true, false);
    counting.stopThread();
    EXPECT_FALSE(counting.isThreadRunning());
}

TEST(Thread, LockExcludesTheOtherThread) {
    CountingThread thread;
    thread.startThread(true, false);
    for (int i = 0; i < 20000; ++i) thread.touchShared();
    thread.waitForThread(true);
    EXPECT_FALSE(thread.overlapSeen);
    // Each cycle adds one and the test adds 20000, so an increment lost to a race would make the
    // sum too small. Reading without the lock is fine after the join.
    EXPECT_EQ(thread.shared, 20000 + thread.cycles);
}

TEST(Thread, DestroyingARunningThreadObjectJoinsIt) {
    // The base's destructor joins rather than leaving a thread on freed memory; the
    // derived class here deliberately does not.
    struct Unjoined : ofThread {
        std::atomic<int> cycles{0};
        void threadedFunction() override {
            while (isThreadRunning()) {
                ++cycles;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    };
    auto* thread = new Unjoined;
    thread->startThread(true, false);
    waitUntil([&] { return thread->cycles > 2; });
    thread->stopThread();  // the loop's own exit; the base destructor then joins
    delete thread;
    SUCCEED();
}

}  // namespace
