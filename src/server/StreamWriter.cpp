/*
 * Turns a frame into one WebSocket binary message and pushes it out as a gather write of four
 * parts. sendBytes points the parts at the two headers and the frame's own pixels or packed bytes,
 * then advances through them as the socket takes bytes. When the socket is full it asks stalled()
 * and the caller's stop, then waits briefly for room. The byte counters last from one message to
 * the next, so progress is judged over the connection, not per frame.
 */
#include "StreamWriter.h"

#include "FrameMessage.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace {

// How long one wait for room in the socket lasts before the stall and the stop are
// looked at again.
constexpr int kWaitForRoomMs = 50;

// A server's WebSocket frame header (RFC 6455, unmasked): FIN and the binary opcode, then
// the payload length in 1, 3 or 9 bytes.
std::size_t webSocketHeader(std::uint64_t payload, unsigned char* out) {
    out[0] = 0x82;
    if (payload < 126) {
        out[1] = static_cast<unsigned char>(payload);
        return 2;
    }
    if (payload <= 0xffff) {
        out[1] = 126;
        out[2] = static_cast<unsigned char>(payload >> 8);
        out[3] = static_cast<unsigned char>(payload);
        return 4;
    }
    out[1] = 127;
    // Highest byte first: a payload of 153600 (0x25800) gives 00 00 00 00 00 02 58 00.
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<unsigned char>(payload >> (8 * (7 - i)));
    return 10;
}

}  // namespace

long StreamWriter::unacknowledged() const {
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

bool StreamWriter::stalled() {
    const long waiting = unacknowledged();
    const std::uint64_t taken = written - static_cast<std::uint64_t>(waiting);
    const auto now = std::chrono::steady_clock::now();
    // Only acknowledged bytes count as progress: 1000 written with 400 waiting gives 600 taken,
    // and 1500 written with 900 waiting is still 600, so filling the socket's buffer does not
    // restart the clock. An empty queue does, as the client then has nothing left to take.
    if (waiting == 0 || taken > acknowledged) {
        acknowledged = taken;
        lastProgress = now;
        return false;
    }
    return now - lastProgress >= limit;
}

StreamWriter::Result StreamWriter::sendBytes(const ServedFrame& frame, const PackedFrame* packed, bool (*stop)(void*),
                                             void* stopContext) {
    unsigned char messageHeader[FrameMessage::kPackedHeaderBytes];
    std::size_t messageHeaderBytes = FrameMessage::kHeaderBytes;
    std::size_t depthBytes = 0, colourBytes = 0;
    void* depth = nullptr;
    void* colour = nullptr;
    if (packed != nullptr) {
        FrameMessage::encodePackedHeader(frame, *packed, messageHeader);
        messageHeaderBytes = FrameMessage::kPackedHeaderBytes;
        depthBytes = packed->depth.size();
        colourBytes = packed->colour.size();
        depth = const_cast<std::uint8_t*>(packed->depth.data());
        colour = const_cast<std::uint8_t*>(packed->colour.data());
    } else {
        FrameMessage::encodeHeader(frame, messageHeader);
        depthBytes = FrameMessage::depthBytes(frame);
        colourBytes = FrameMessage::colourBytes(frame);
        if (depthBytes > 0) depth = const_cast<unsigned short*>(frame.depth()->millimetres.getPixels());
        if (colourBytes > 0) colour = const_cast<unsigned char*>(frame.colour()->rgb.getPixels());
    }
    unsigned char frameHeader[10];
    const std::size_t frameHeaderBytes = webSocketHeader(messageHeaderBytes + depthBytes + colourBytes, frameHeader);
    iovec parts[4] = {{frameHeader, frameHeaderBytes},
                      {messageHeader, messageHeaderBytes},
                      {depth, depthBytes},
                      {colour, colourBytes}};
    iovec* next = parts;
    int left = 4;
    while (left > 0) {
        // A stream the frame lacks is a part of length 0 and must be stepped over: sendmsg with
        // only empty parts left returns 0, and the loop would not end as sent.
        if (next->iov_len == 0) {
            ++next;
            --left;
            continue;
        }
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<std::size_t>(left);
        // MSG_DONTWAIT keeps this call from blocking whatever the socket's own mode; MSG_NOSIGNAL
        // makes a closed peer an EPIPE error instead of a SIGPIPE, which by default ends the
        // process.
        const ssize_t sent = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            written += static_cast<std::uint64_t>(sent);
            for (std::size_t done = static_cast<std::size_t>(sent); done > 0;) {
                const std::size_t part = std::min(done, next->iov_len);
                next->iov_base = static_cast<char*>(next->iov_base) + part;
                next->iov_len -= part;
                done -= part;
                if (next->iov_len == 0) {
                    ++next;
                    --left;
                }
            }
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Result::Closed;
        // Giving up from here on can leave the message half sent. The client would read a later
        // message as the rest of this payload, so the connection cannot carry another frame.
        if (stalled()) return Result::Stalled;
        if (stop(stopContext)) return Result::Stopped;
        pollfd room{fd, POLLOUT, 0};
        ::poll(&room, 1, kWaitForRoomMs);
        if (room.revents & (POLLERR | POLLHUP)) return Result::Closed;
    }
    return Result::Sent;
}
