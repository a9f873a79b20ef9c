/*
 * Checks the data path rules, number formatting and the frame rate meter with fixed inputs. The
 * expected paths are built from the running executable's own folder, so the test does not depend
 * on the working directory.
 */
#include <ofFrameRateMeter.h>
#include <ofUtils.h>

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace {

// readlink() adds no terminating null, so the string is built from the length it returns. The
// result has no trailing slash.
std::string executableFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// Only relative paths get the root in front; a leading slash, a drive letter or a path already
// under the root is left as it is, and ".." is not resolved.
TEST(DataPath, ResolvesAgainstTheDataFolderBesideTheExecutable) {
    const std::string root = executableFolder() + "/data/";
    ASSERT_EQ(ofGetDataPathRoot(), root);
    struct Case {
        std::string path;
        bool absolute;
        std::string expected;
    };
    const Case cases[] = {
        {"", false, root},
        {"OpenNIGrabber_config.xml", false, root + "OpenNIGrabber_config.xml"},
        {"OpenNIGrabber_config.xml", true, root + "OpenNIGrabber_config.xml"},
        {"sub/rec.oni", false, root + "sub/rec.oni"},
        {"/abs/rec.oni", false, "/abs/rec.oni"},
        {"/abs/rec.oni", true, "/abs/rec.oni"},
        {"C:\\rec.oni", false, "C:\\rec.oni"},
        {root + "x.oni", false, root + "x.oni"},
        {"../x.oni", false, root + "../x.oni"},
    };
    for (const Case& c : cases) EXPECT_EQ(ofToDataPath(c.path, c.absolute), c.expected) << c.path;
}

// Six significant digits, as streams write by default: 1234.5678 becomes 1234.57.
TEST(ToString, WritesFloatsWithTheStreamDefaults) {
    struct Case {
        float value;
        const char* expected;
    };
    const Case cases[] = {{60.0f, "60"},      {54.05f, "54.05"},       {0.5f, "0.5"},
                          {1234.5678f, "1234.57"}, {1234567.0f, "1.23457e+06"}, {0.0001f, "0.0001"},
                          {-3.25f, "-3.25"}};
    for (const Case& c : cases) EXPECT_EQ(ofToString(c.value), c.expected);
}

TEST(FrameRateMeter, StartsAtSixtyAndSmoothsATenthTowardEachFrame) {
    ofFrameRateMeter meter;
    EXPECT_EQ(ofToString(meter.getRate()), "60");
    meter.start(0.0f);
    meter.tick(2.0f);  // a set-up that took two seconds, the first frame at once after it
    EXPECT_EQ(ofToString(meter.getRate()), "54.05");
    meter.tick(2.0f + 0.000005f);  // under the threshold: unchanged
    EXPECT_EQ(ofToString(meter.getRate()), "54.05");
    meter.tick(2.1f);  // 10 frames a second
    EXPECT_NEAR(meter.getRate(), 0.9f * 54.05f + 1.0f, 0.01f);
}

}  // namespace
