#include "StartupDeadline.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
// How often the watch looks for a quit signal.
constexpr std::chrono::milliseconds kLook{50};
// How long start-up has to notice a quit signal itself.
constexpr std::chrono::seconds kQuitGrace{1};
}  // namespace

StartupDeadline::StartupDeadline(std::chrono::milliseconds limit, std::string said, const std::atomic<int>& quitRequested)
    : line(std::move(said)), quit(quitRequested), watcher([this, limit] { watch(limit); }) {}

void StartupDeadline::done() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        finished = true;
    }
    changed.notify_all();
    if (watcher.joinable()) watcher.join();
}

StartupDeadline::~StartupDeadline() { done(); }

void StartupDeadline::watch(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::chrono::steady_clock::time_point quitSeen{};
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished) {
        const auto now = std::chrono::steady_clock::now();
        if (quit && quitSeen == std::chrono::steady_clock::time_point{}) quitSeen = now;
        if (quit && now - quitSeen >= kQuitGrace) _exit(0);  // asked to stop; start-up is stuck in a master call
        if (now >= end) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
            _exit(1);
        }
        changed.wait_for(lock, kLook);
    }
}
