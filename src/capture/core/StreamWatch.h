#pragma once
// Notices when a live stream stops delivering: the capture thread marks each frame's
// arrival, the application's thread asks now and then whether the stream has gone quiet
// for longer than a limit, or come back.
#include <atomic>
#include <chrono>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

class StreamWatch {
public:
    enum class Change { None, Stalled, Resumed };
    static constexpr std::chrono::seconds kQuietLimit{2};

    // Capture thread (and start()).
    void arrived() { lastArrival = now(); }
    // Application's thread only: what changed since it last asked.
    Change check() {
        const bool quiet = isStalled();
        if (quiet == stalled) return Change::None;
        stalled = quiet;
        return quiet ? Change::Stalled : Change::Resumed;
    }
    // Whether it is quiet now, whoever asks: a program that never calls update() learns it too.
    bool isStalled() const {
        return now() - lastArrival.load() > std::chrono::duration_cast<std::chrono::nanoseconds>(kQuietLimit).count();
    }

private:
    static long long now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::atomic<long long> lastArrival{now()};
    bool stalled = false;
};

}  // namespace depthview
