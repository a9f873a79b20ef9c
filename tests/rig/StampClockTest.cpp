// The stamp clock on a recording that loops: the offset is taken afresh at each return
// to its first frame, and the stamps go on rising and never run ahead of the clock.
#include <StampClock.h>

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
