/*
 * Hands the newest frame from the publishing thread to any number of waiting ones. Each waiter
 * compares sequence numbers under the lock, so a frame published before it began to wait is not
 * missed.
 */
#include "FrameHub.h"

#include <Poco/ScopedLock.h>

#include <chrono>

void FrameHub::publish(std::shared_ptr<ServedFrame> frame) {
    {
        Poco::ScopedLock<Poco::Mutex> guard(mutex);
        // Numbered before it is shared, as readers get it as const. Numbers start at 1, so waiting
        // after 0 accepts any frame.
        frame->sequence = nextSequence++;
        latest = std::move(frame);
    }
    published.broadcast();
}

std::shared_ptr<const ServedFrame> FrameHub::newest() const {
    Poco::ScopedLock<Poco::Mutex> guard(mutex);
    return latest;
}

std::shared_ptr<const ServedFrame> FrameHub::waitNewer(std::uint64_t after, long milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Poco::ScopedLock<Poco::Mutex> guard(mutex);
    // The loop rechecks after each wake, and waits only for what is left of the deadline.
    while (!closed && !(latest && latest->sequence > after)) {
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || !published.tryWait(mutex, left)) break;
    }
    // Once closed, even a newer frame is withheld, so clients stop.
    if (closed || !(latest && latest->sequence > after)) return nullptr;
    return latest;
}

void FrameHub::close() {
    {
        Poco::ScopedLock<Poco::Mutex> guard(mutex);
        closed = true;
    }
    published.broadcast();
}

bool FrameHub::isClosed() const {
    Poco::ScopedLock<Poco::Mutex> guard(mutex);
    return closed;
}
