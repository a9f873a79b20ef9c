// The watch on a display connection, over a socket pair standing for it: it takes the
// shutdown over only when the connection has hung up and a swap lasts.
#include "ofDisplayWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(DisplayWatch, ShutsDownOnlyForASwapThatLastsOnAHungUpConnection) {
    struct Case {
        const char* what;
        bool hangUp;
        bool inSwap;
        bool shutsDown;
    };
    const Case cases[] = {
        {"a long swap on a live connection", false, true, false},
        {"a hung-up connection between swaps", true, false, false},
        {"a hung-up connection during a long swap", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        // Bytes waiting for the display library stay where they are.
        ASSERT_EQ(write(ends[1], "x", 1), 1);
        std::atomic<bool> shutDown{false};
        {
            ofkit::ofDisplayWatch watch;
            watch.start(ends[0], [&] { shutDown = true; });
            if (c.inSwap) watch.beginSwap();
            if (c.hangUp) close(ends[1]);
            // Past the longest swap the watch lets be (a second); longer when it should
            // act, so a busy machine only makes it late.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(c.shutsDown ? 10 : 2);
            while (!shutDown && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_EQ(shutDown.load(), c.shutsDown);
            if (c.inSwap && !c.shutsDown) watch.endSwap();
            const auto stopping = std::chrono::steady_clock::now();
            watch.stop();
            EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1)) << "stops at once";
        }
        char byte = 0;
        EXPECT_EQ(read(ends[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'x');
        close(ends[0]);
        if (!c.hangUp) close(ends[1]);
    }
}

}  // namespace
