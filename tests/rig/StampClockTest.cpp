// The stamp clock against the cases a sensor's frames bring: jittery delivery, a device
// clock that drifts from the machine's, a recording that loops, and a late frame.
#include <StampClock.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

constexpr std::int64_t kPeriodNanos = 33333333;  // 30 frames a second
constexpr std::int64_t kEpoch = 1798300000LL * 1000000000LL;

struct Delivery {
    std::int64_t worstErrorNanos = 0;  // stamp against the frame's true wall-clock time
    std::int64_t worstSpacingErrorNanos = 0;
    bool aheadOfClock = false, backwards = false;
};

// `frames` frames of a device whose clock runs `ppm` parts per million fast, delivered
// 2 to 6 ms after they were taken.
Delivery deliver(StampClock& clock, int frames, double ppm) {
    std::mt19937 random(5);
    std::uniform_int_distribution<std::int64_t> delay(2000000, 6000000);
    Delivery d;
    std::int64_t last = 0;
    for (int n = 0; n < frames; ++n) {
        const std::int64_t taken = kEpoch + n * kPeriodNanos;
        const auto deviceMicros = static_cast<std::uint64_t>((n * kPeriodNanos) * (1.0 + ppm * 1e-6) / 1000.0);
        const std::int64_t now = taken + delay(random);
        const std::int64_t stamp = clock.stamp(deviceMicros, now);
        d.aheadOfClock = d.aheadOfClock || stamp > now;
        d.backwards = d.backwards || (n > 0 && stamp <= last);
        if (n > 300) {  // once it has seen a few seconds of frames
            d.worstErrorNanos = std::max(d.worstErrorNanos, static_cast<std::int64_t>(std::llabs(stamp - taken)));
            d.worstSpacingErrorNanos = std::max(d.worstSpacingErrorNanos, static_cast<std::int64_t>(std::llabs(stamp - last - kPeriodNanos)));
        }
        last = stamp;
    }
    return d;
}

TEST(StampClock, FollowsADriftingDeviceClockWithoutJumps) {
    // 10 minutes at 30 fps; 200 ppm is 120 ms in those minutes, where the old fixed offset
    // fell 250 ms behind before it jumped.
    for (const double ppm : {0.0, 200.0, -200.0}) {
        SCOPED_TRACE(ppm);
        StampClock clock;
        const Delivery d = deliver(clock, 18000, ppm);
        EXPECT_EQ(clock.anchors(), 1);
        EXPECT_FALSE(d.aheadOfClock);
        EXPECT_FALSE(d.backwards);
        EXPECT_LT(d.worstErrorNanos, 5000000) << "within the delivery delay and a little";
        EXPECT_LT(d.worstSpacingErrorNanos, 1000000) << "each step within 1 ms of the device's";
    }
}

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

TEST(StampClock, OneLateFrameMovesTheStampsByAFractionOfItsDelay) {
    StampClock clock;
    std::int64_t now = kEpoch;
    for (int n = 0; n < 100; ++n, now += kPeriodNanos) clock.stamp(static_cast<std::uint64_t>(n * kPeriodNanos / 1000), now + 2000000);
    const std::int64_t before = clock.offsetNanos();
    clock.stamp(static_cast<std::uint64_t>(100 * kPeriodNanos / 1000), now + 2000000 + 300000000);  // 300 ms late
    EXPECT_EQ(clock.anchors(), 1) << "late, not a jump of the device's time";
    EXPECT_LE(clock.offsetNanos() - before, 300000000 / StampClock::kFollow + 1);
}

}  // namespace
