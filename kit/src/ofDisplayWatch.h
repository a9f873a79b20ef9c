#pragma once
// Watches the connection to a display server from a thread of its own, for the one case
// the display server's own error path misses: the server goes away while the main loop
// is inside a buffer swap, and the GL driver never returns from it (Mesa's software
// renderer retries sending the frame for ever on a broken connection). When the
// connection has hung up and one swap has lasted longer than a second, the watch runs
// the shutdown it was given, on its own thread; the main loop, should the swap still
// return, then waits for that shutdown to end the process.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include "ofPrivate.h"

namespace ofkit OF_KIT_PRIVATE {

class ofDisplayWatch {
public:
    ofDisplayWatch() = default;
    ~ofDisplayWatch() { stop(); }
    ofDisplayWatch(const ofDisplayWatch&) = delete;
    ofDisplayWatch& operator=(const ofDisplayWatch&) = delete;

    // Watches the connection's socket. The shutdown must end the process.
    void start(int connection, std::function<void()> shutdown);
    // Ends the watch (within a tenth of a second). Not while a shutdown it started runs.
    void stop();

    // The main loop brackets each swap with these.
    void beginSwap();
    // Returns at once, unless the watch has taken the shutdown over: then it never returns.
    void endSwap();

private:
    enum Phase : int { Drawing, Swapping, ShuttingDown };
    void run();

    int connection = -1;
    std::function<void()> shutdown;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> phase{Drawing};
    std::atomic<std::chrono::steady_clock::rep> swapStarted{0};
};

}  // namespace ofkit
