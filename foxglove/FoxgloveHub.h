#pragma once
// Between the publishing thread and the Foxglove server's client threads: how many
// clients subscribe to each channel (so nothing is serialised for a channel nobody
// watches), the newest batch of messages (one serialisation, shared by every client;
// only the newest is kept, so a slow client skips batches and nothing queues), and the
// static transforms, which every subscriber of /tf_static gets once.
#include "FoxgloveChannels.h"

#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <memory>
#include <vector>

struct FoxgloveBatch {
    std::uint64_t sequence = 0;
    std::vector<std::shared_ptr<const FoxgloveMessage>> messages;
};

class FoxgloveHub {
public:
    void subscribe(int channel);
    void unsubscribe(int channel);
    bool wanted(int channel) const;

    // Numbers the batch and makes it the newest; wakes every waiting client.
    void publish(std::vector<std::shared_ptr<const FoxgloveMessage>> messages);
    // A batch newer than sequence `after`, or null after `milliseconds` or once closed.
    std::shared_ptr<const FoxgloveBatch> waitNewer(std::uint64_t after, long milliseconds);

    void setTransforms(std::shared_ptr<const FoxgloveMessage> message);
    std::shared_ptr<const FoxgloveMessage> transforms() const;

    // Wakes every waiter for good (the server is stopping).
    void close();
    bool isClosed() const;

private:
    std::atomic<int> subscribers[FoxgloveChannels::kCount] = {};
    mutable Poco::Mutex mutex;
    Poco::Condition published;
    std::shared_ptr<const FoxgloveBatch> latest;
    std::shared_ptr<const FoxgloveMessage> staticTransforms;
    std::uint64_t nextSequence = 1;
    bool closed = false;
};
