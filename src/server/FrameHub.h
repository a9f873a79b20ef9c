#pragma once
// The newest frame for the browser view's clients. The application's thread publishes;
// each client's thread waits for a frame newer than the one it sent last. Only the newest
// is kept: a slow client skips frames, and nothing queues.
#include "ServedFrame.h"

#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include <memory>

class FrameHub {
public:
    // Numbers the frame and makes it the newest; wakes every waiting client.
    void publish(std::shared_ptr<ServedFrame> frame);
    std::shared_ptr<const ServedFrame> newest() const;
    // A frame newer than sequence `after`, or null after `milliseconds` or once closed.
    std::shared_ptr<const ServedFrame> waitNewer(std::uint64_t after, long milliseconds);
    // Wakes every waiter for good (the server is stopping).
    void close();
    bool isClosed() const;

private:
    mutable Poco::Mutex mutex;
    Poco::Condition published;
    std::shared_ptr<const ServedFrame> latest;
    std::uint64_t nextSequence = 1;
    bool closed = false;
};
