#pragma once
// What a main loop that draws only when something changed sleeps on: wakes from any
// thread (a capture thread with a new frame) and from a quit signal's handler, input on
// the display server's connection, and a deadline, whichever comes first. Without
// polling: one poll() on a pipe and the connection. Wakes that come while the loop is
// busy are kept as one, so a fast producer cannot fill anything up.
#include <atomic>
#include "ofPrivate.h"

namespace ofkit OF_KIT_PRIVATE {

class ofLoopWake {
public:
    ofLoopWake();
    ~ofLoopWake();
    ofLoopWake(const ofLoopWake&) = delete;
    ofLoopWake& operator=(const ofLoopWake&) = delete;

    // Any thread, and async-signal-safe.
    void wake();
    // Sleeps until a wake is pending, `connection` (when 0 or more) has input, or
    // `timeoutMilliseconds` (-1: no deadline) have passed.
    void wait(int connection, int timeoutMilliseconds);
    // Whether a wake came since the last call; clears it.
    bool takeWake();

private:
    int readEnd = -1, writeEnd = -1;
    std::atomic<bool> pending{false};
};

}  // namespace ofkit
