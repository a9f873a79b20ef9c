#include "ofLoopWake.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ofkit {

ofLoopWake::ofLoopWake() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        readEnd = ends[0];
        writeEnd = ends[1];
    }
}

ofLoopWake::~ofLoopWake() {
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
}

void ofLoopWake::wake() {
    if (pending.exchange(true)) return;  // one byte stands for every wake until taken
    if (writeEnd >= 0) {
        const char byte = 1;
        const ssize_t written = write(writeEnd, &byte, 1);
        (void)written;  // a full pipe already wakes the loop
    }
}

void ofLoopWake::wait(int connection, int timeoutMilliseconds) {
    if (pending) return;
    pollfd watched[2] = {{readEnd, POLLIN, 0}, {connection, POLLIN, 0}};
    const nfds_t count = connection >= 0 ? 2 : 1;
    // A signal ends the wait early; the loop looks at why it woke either way.
    (void)poll(watched, count, timeoutMilliseconds);
}

bool ofLoopWake::takeWake() {
    if (!pending.exchange(false)) return false;
    char drained[64];
    while (readEnd >= 0 && read(readEnd, drained, sizeof drained) > 0) {
    }
    return true;
}

}  // namespace ofkit
