#include "ofDisplayWatch.h"

#include <poll.h>
#include <unistd.h>

namespace ofkit {

namespace {
constexpr std::chrono::milliseconds kLook(100);
// No swap takes this long on a live display; on a lost one every swap is in vain anyway.
constexpr std::chrono::milliseconds kLongestSwap(1000);
}  // namespace

void ofDisplayWatch::start(int watched, std::function<void()> shutDown) {
    stop();
    connection = watched;
    shutdown = std::move(shutDown);
    stopping = false;
    phase = Drawing;
    thread = std::thread([this] { run(); });
}

void ofDisplayWatch::stop() {
    if (!thread.joinable()) return;
    stopping = true;
    thread.join();
}

void ofDisplayWatch::beginSwap() {
    swapStarted = std::chrono::steady_clock::now().time_since_epoch().count();
    phase = Swapping;
}

void ofDisplayWatch::endSwap() {
    int swapping = Swapping;
    if (phase.compare_exchange_strong(swapping, Drawing)) return;
    // The watch is shutting down in this thread's place and ends the process.
    for (;;) pause();
}

void ofDisplayWatch::run() {
    bool hungUp = false;
    while (!stopping) {
        if (!hungUp) {
            // Asking for no data leaves every byte for the display library.
            pollfd watched{connection, POLLRDHUP, 0};
            if (poll(&watched, 1, static_cast<int>(kLook.count())) > 0) {
                hungUp = (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
            }
            continue;
        }
        std::this_thread::sleep_for(kLook);
        if (phase != Swapping) continue;
        // Read after the phase, which is set after it: this swap's start or a later one's.
        const std::chrono::steady_clock::time_point started{std::chrono::steady_clock::duration(swapStarted.load())};
        if (std::chrono::steady_clock::now() - started < kLongestSwap) continue;
        int swapping = Swapping;
        if (phase.compare_exchange_strong(swapping, ShuttingDown)) {
            shutdown();
            return;
        }
    }
}

}  // namespace ofkit
