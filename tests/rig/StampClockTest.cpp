// The stamp clock: on a recording that loops, the offset is taken afresh at each return to
// its first frame, and the stamps go on rising and never run ahead of the clock; on a
// device whose clock drifts from the machine's, the offset follows it without a jump, and
// a delivery that is late now and then moves no stamp.
#include <StampClock.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>

namespace {

constexpr std::int64_t kPeriodNanos = 33333333;  // 30 frames a second
constexpr std::int64_t kEpoch = 1798300000LL * 1000000000LL;

TEST(StampClock, ALoopTakesTheOffsetAfreshAndStampsGoOn) {
    StampClock clock;
    std::int64_t now = kEpoch, last = 0;
    for (int loop = 0; loop < 3; ++loop) {
        for (int n = 0; n < 90; ++n, now += kPeriodNanos) {
            const std::int64_t stamp = clock.stamp(static_cast<std::uint64_t>(n * kPeriodNanos / 1000), now + 3000000);
            EXPECT_GT(stamp, last) << "loop " << loop << " frame " << n;
            EXPECT_LE(stamp, now + 3000000);
            last = stamp;
        }
    }
    EXPECT_EQ(clock.anchors(), 3) << "once at the start, once at each return to frame 0";
}

// Ten minutes of a device clock 300 ppm slow or fast (a cheap crystal's), delivered 2 ms
// after each frame and, one frame in seven, 40 ms late: every stamp within a millisecond
// of the frame's true time plus the usual 2 ms, never ahead of the clock, never an anchor
// after the first, and the drift measured.
TEST(StampClock, ADriftingDeviceClockIsFollowedWithoutAJump) {
    for (const double ppm : {300.0, -300.0}) {
        SCOPED_TRACE(ppm);
        StampClock clock;
        std::int64_t worst = 0, last = 0;
        for (int n = 0; n < 30 * 600; ++n) {
            const std::int64_t truth = kEpoch + n * kPeriodNanos;  // when the frame was taken, machine time
            // The device counts its own time: slow by `ppm` (positive) or fast.
            const auto device = static_cast<std::uint64_t>(static_cast<double>(n * kPeriodNanos) * (1 - ppm * 1e-6) / 1000);
            const std::int64_t arrival = truth + 2000000 + (n % 7 == 3 ? 40000000 : 0);
            const std::int64_t stamp = clock.stamp(device, arrival);
            EXPECT_LE(stamp, arrival);
            const std::int64_t off = stamp - (truth + 2000000);
            if (n > 30 * 60) worst = std::max<std::int64_t>(worst, off < 0 ? -off : off);  // after a minute
            EXPECT_GT(stamp, last) << n;
            last = stamp;
        }
        EXPECT_LT(worst, 1000000) << "nanoseconds from the true time plus the usual delay";
        EXPECT_EQ(clock.anchors(), 1);
        EXPECT_NEAR(clock.driftPpm(), ppm, 20);
    }
}

}  // namespace
