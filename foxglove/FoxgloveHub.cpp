/*
 * Passes the newest batch from a publisher to waiting client threads under one mutex, while the
 * subscription counts are atomics read without it. publish() numbers a batch and replaces the last
 * one, then wakes the threads in waitNewer(), which pass the last sequence they saw and so get
 * each batch at most once. close() sets a flag that ends present and later waits.
 */
#include "FoxgloveHub.h"

#include <Poco/ScopedLock.h>

void FoxgloveHub::subscribe(int channel) {
    if (channel >= 0 && channel < FoxgloveChannels::kCount) ++subscribers[channel];
}

void FoxgloveHub::unsubscribe(int channel) {
    if (channel >= 0 && channel < FoxgloveChannels::kCount) --subscribers[channel];
}

bool FoxgloveHub::wanted(int channel) const {
    return channel >= 0 && channel < FoxgloveChannels::kCount && subscribers[channel].load() > 0;
}

void FoxgloveHub::publish(std::vector<std::shared_ptr<const FoxgloveMessage>> messages) {
    auto batch = std::make_shared<FoxgloveBatch>();
    batch->messages = std::move(messages);
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        batch->sequence = nextSequence++;
        latest = std::move(batch);
    }
    published.broadcast();
}

std::shared_ptr<const FoxgloveBatch> FoxgloveHub::waitNewer(std::uint64_t after, long milliseconds) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Waits once, without a loop: a wake that brings nothing newer gives null and the caller asks
    // again. With `after` 5 and batch 8 the newest, 8 is returned at once and 6 and 7 are skipped.
    if (!closed && (!latest || latest->sequence <= after)) published.tryWait(mutex, milliseconds);
    if (closed || !latest || latest->sequence <= after) return nullptr;
    return latest;
}

void FoxgloveHub::setTransforms(std::shared_ptr<const FoxgloveMessage> message) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    staticTransforms = std::move(message);
}

std::shared_ptr<const FoxgloveMessage> FoxgloveHub::transforms() const {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return staticTransforms;
}

void FoxgloveHub::close() {
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        closed = true;
    }
    published.broadcast();
}

bool FoxgloveHub::isClosed() const {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return closed;
}
