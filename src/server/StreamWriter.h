#pragma once
// Sends the frame messages of one WebSocket stream client: each message is written
// straight from the frame it describes (the WebSocket frame header, the message header,
// then the frame's own depth and colour bytes), with no copy built for the client, and
// without ever blocking on the client.
//
// A client that stops reading is told apart by what it takes, not by how much the socket
// buffers: while bytes wait to be sent, the bytes the client has acknowledged must grow;
// when they have not for `stallLimit`, the client is stalled.
#include "ServedFrame.h"

#include <chrono>
#include <cstdint>

class StreamWriter {
public:
    enum class Result { Sent, Stalled, Closed, Stopped };

    StreamWriter(int socket, std::chrono::milliseconds stallLimit) : fd(socket), limit(stallLimit) {}
    // Writes the whole message of `frame` (the compact one where `packed` is given: the
    // frame's packed bytes); returns early when the client stalls, its connection ends, or
    // `stop()` says to (checked every few milliseconds).
    template <class Stop>
    Result send(const ServedFrame& frame, const PackedFrame* packed, Stop stop);
    // Whether the client has been taking nothing for the stall limit while bytes wait.
    bool stalled();

private:
    Result sendBytes(const ServedFrame& frame, const PackedFrame* packed, bool (*stop)(void*), void* stopContext);
    // Bytes written that the client has not acknowledged yet.
    long unacknowledged() const;

    const int fd;
    const std::chrono::milliseconds limit;
    std::uint64_t written = 0;
    std::uint64_t acknowledged = 0;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
};

template <class Stop>
StreamWriter::Result StreamWriter::send(const ServedFrame& frame, const PackedFrame* packed, Stop stop) {
    return sendBytes(frame, packed, [](void* context) { return (*static_cast<Stop*>(context))(); }, &stop);
}
