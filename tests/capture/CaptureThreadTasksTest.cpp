// Work handed to the capture thread between two of its waits: run there while it runs,
// by the caller where none runs, and never once the caller has given up on it.
#include "core/CaptureThreadTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using depthview::CaptureThreadTasks;
using namespace std::chrono_literals;

TEST(CaptureThreadTasks, RunOnTheCaptureThreadWhileItRunsAndByTheCallerOtherwise) {
    CaptureThreadTasks tasks;
    std::thread::id ranOn;
    EXPECT_TRUE(tasks.run([&] { ranOn = std::this_thread::get_id(); }, 1s));
    EXPECT_EQ(ranOn, std::this_thread::get_id()) << "no capture thread yet";

    tasks.captureStarted();
    std::atomic<bool> stop{false};
    std::thread capture([&] {
        while (!stop) {
            tasks.runPosted();
            std::this_thread::sleep_for(2ms);  // as if in OpenNI's wait
        }
        tasks.captureEnded();
    });
    const std::thread::id captureId = capture.get_id();
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(tasks.run([&] { ranOn = std::this_thread::get_id(); }, 5s));
        EXPECT_EQ(ranOn, captureId);
    }
    stop = true;
    capture.join();
    EXPECT_TRUE(tasks.run([&] { ranOn = std::this_thread::get_id(); }, 1s));
    EXPECT_EQ(ranOn, std::this_thread::get_id()) << "the capture thread has ended";
}

TEST(CaptureThreadTasks, ATaskNotTakenInTimeNeverRuns) {
    CaptureThreadTasks tasks;
    tasks.captureStarted();  // a capture thread stuck in a wait: nothing is taken
    bool ran = false;
    EXPECT_FALSE(tasks.run([&] { ran = true; }, 100ms));
    tasks.runPosted();  // the thread comes out of its wait after the caller gave up
    tasks.captureEnded();
    EXPECT_FALSE(ran);
}

}  // namespace
