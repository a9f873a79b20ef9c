// What the capture library itself costs a frame: the CPU time of its capture thread
// (waiting for OpenNI, converting, publishing a frame set), read through that thread's own
// CPU clock, against a memcpy of the same frame's bytes (depth and colour) timed the same
// way on this thread. The program reads frame sets as a ROS node does: frame sets only,
// no depth picture. It prints the sensor's and the rest of the process's share beside it.
//   capture_cost CONFIG.xml [SECONDS]        (the virtual sensor: OPEN_NI_INSTALL_PATH)
#include "SensorCapture.h"

#include <ofLog.h>

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Milliseconds of this thread's CPU for one copy of `bytes` into one of a few
// destinations in turn (as the pool's frames are), from a source another thread has just
// written (as the sensor's frame is): the least of several rounds. `withHandOff`: the
// copying thread's whole CPU, its waits for the writer and its wake-ups of it too (what a
// thread woken for each frame, which wakes a reader, cannot do without).
struct CopyCost {
    double copy = 1e9, withHandOff = 1e9;
};
CopyCost memcpyMilliseconds(std::size_t bytes) {
    constexpr int kDestinations = 4, kCopies = 200, kRounds = 5;
    std::vector<unsigned char> source(bytes);
    std::vector<std::vector<unsigned char>> destinations(kDestinations, std::vector<unsigned char>(bytes));
    std::mutex mutex;
    std::condition_variable turn;
    int written = 0, copied = 0;
    const int total = kCopies * kRounds;
    std::thread writer([&] {
        for (int i = 0; i < total; ++i) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                turn.wait(lock, [&] { return copied == i; });
            }
            std::memset(source.data(), i & 0xff, bytes);
            {
                std::lock_guard<std::mutex> guard(mutex);
                written = i + 1;
            }
            turn.notify_all();
        }
    });
    CopyCost best;
    for (int round = 0; round < kRounds; ++round) {
        double spent = 0.0;
        const double roundStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < kCopies; ++i) {
            const int index = round * kCopies + i;
            {
                std::unique_lock<std::mutex> lock(mutex);
                turn.wait(lock, [&] { return written == index + 1; });
            }
            const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            std::memcpy(destinations[i % kDestinations].data(), source.data(), bytes);
            spent += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
            {
                std::lock_guard<std::mutex> guard(mutex);
                copied = index + 1;
            }
            turn.notify_all();
        }
        best.copy = std::min(best.copy, spent * 1000.0 / kCopies);
        best.withHandOff = std::min(best.withHandOff, (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - roundStart) * 1000.0 / kCopies);
    }
    writer.join();
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: capture_cost CONFIG.xml [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    ofSetLogLevel(OF_LOG_WARNING);
    SensorCapture capture;
    capture.useTexture = false;
    capture.setDepthImages(false);
    capture.setFrameSetsOnly(true);
    std::atomic<bool> haveClock{false};
    clockid_t captureClock{};
    capture.setFramePublishedListener([&] {
        if (haveClock) return;
        clockid_t clock;
        if (pthread_getcpuclockid(pthread_self(), &clock) == 0) {
            captureClock = clock;
            haveClock = true;
        }
    });
    if (!capture.open(argv[1])) return 1;

    // A second to settle, then the measured stretch; counted by the frames each stream brought.
    std::uint64_t had = 0;
    XnUInt32 lastDepth = 0, lastColour = 0;
    long depthFrames = 0, colourFrames = 0;
    std::size_t depthBytes = 0, colourBytes = 0;
    double captureStart = 0.0, processStart = 0.0;
    std::uint64_t firstSet = 0;
    bool measuring = false;
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const auto end = settled + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::shared_ptr<const FrameSet> frames = capture.waitForFrames(had, std::chrono::seconds(2));
        if (!frames) continue;
        had = frames->sequence;
        if (!measuring && haveClock && std::chrono::steady_clock::now() >= settled) {
            measuring = true;
            captureStart = cpuSeconds(captureClock);
            processStart = processSeconds();
            depthFrames = colourFrames = 0;
            firstSet = had;
        }
        if (frames->depth && frames->depth->frameId != lastDepth) {
            lastDepth = frames->depth->frameId;
            depthBytes = frames->depth->millimetres.size() * sizeof(unsigned short);
            ++depthFrames;
        }
        if (frames->colour && frames->colour->frameId != lastColour) {
            lastColour = frames->colour->frameId;
            colourBytes = frames->colour->rgb.size();
            ++colourFrames;
        }
    }
    if (!measuring || depthFrames == 0) {
        std::fprintf(stderr, "capture_cost: no frames came\n");
        return 1;
    }
    const double captureMs = (cpuSeconds(captureClock) - captureStart) * 1000.0 / depthFrames;
    const double processMs = (processSeconds() - processStart) * 1000.0 / depthFrames;
    const CopyCost copy = memcpyMilliseconds(depthBytes + colourBytes);
    std::printf("frames: %ld depth, %ld colour, %zu + %zu bytes a frame, %.2f sets a frame\n", depthFrames, colourFrames,
                depthBytes, colourBytes, static_cast<double>(had - firstSet) / depthFrames);
    std::printf("%-44s %8.3f ms a frame\n", "capture thread (the library)", captureMs);
    std::printf("%-44s %8.3f ms a frame\n", "memcpy of the frame's bytes", copy.copy);
    std::printf("%-44s %8.3f ms a frame\n", "the same, with a thread's wake-ups", copy.withHandOff);
    std::printf("%-44s %8.2f\n", "capture thread / memcpy", captureMs / copy.copy);
    std::printf("%-44s %8.2f\n", "capture thread / memcpy with wake-ups", captureMs / copy.withHandOff);
    std::printf("%-44s %8.3f ms a frame\n", "whole process (sensor, reader and library)", processMs);
    return 0;
}
