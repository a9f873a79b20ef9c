// compressedDepth's codecs round-trip depth exactly: PNG through libpng's reader, RVL
// through a decoder written from Wilson's paper in the tests' support, on the maps that
// stress a run-length and delta coding (holes, edges of the 16-bit range, runs that end
// the image) and on a sensor-like one with noise and holes.
#include "CompressedDepth.h"

#include <CompressedImages.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

using CompressedImages::DepthCodec;

DepthFrame frameOf(int width, int height, const std::function<std::uint16_t(int, int)>& sample) {
    DepthFrame depth;
    depth.millimetres.allocate(width, height, 1);
    std::uint16_t* at = depth.millimetres.getPixels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) *at++ = sample(x, y);
    }
    return depth;
}

// A wall 1.2-3.4 m away with noise, a hole and a shadow, as a sensor sees a room.
std::uint16_t roomLike(int x, int y) {
    static std::mt19937 noise(7);
    if ((x - 400) * (x - 400) + (y - 200) * (y - 200) < 900) return 0;
    if (x < 8 || (x > 300 && x < 312)) return 0;
    const int base = 1200 + 2200 * y / 480 + (x > 320 ? 400 : 0);
    return static_cast<std::uint16_t>(base + static_cast<int>(noise() % 9) - 4);
}

struct Map {
    const char* name;
    int width, height;
    std::function<std::uint16_t(int, int)> sample;
};

const Map kMaps[] = {
    {"all holes", 64, 48, [](int, int) { return std::uint16_t(0); }},
    {"no holes", 64, 48, [](int x, int y) { return std::uint16_t(500 + x + y); }},
    {"alternating", 64, 48, [](int x, int y) { return std::uint16_t((x + y) % 2 != 0 ? 0 : 1 + x * y); }},
    {"range edges", 64, 48, [](int x, int) { return std::uint16_t(x % 3 == 0 ? 65535 : x % 3 == 1 ? 1 : 0); }},
    {"ends in holes", 33, 7, [](int x, int y) { return std::uint16_t(y < 6 ? 900 + x : 0); }},
    {"ends in a reading", 33, 7, [](int x, int y) { return std::uint16_t(y < 6 ? 0 : 900 + x); }},
    {"one pixel", 1, 1, [](int, int) { return std::uint16_t(4321); }},
    {"room-like VGA", 640, 480, roomLike},
};

TEST(CompressedDepth, EveryCodecGivesBackExactlyTheSamples) {
    for (const Map& map : kMaps) {
        const DepthFrame depth = frameOf(map.width, map.height, map.sample);
        const std::vector<std::uint16_t> samples(depth.millimetres.getPixels(),
                                                 depth.millimetres.getPixels() + map.width * map.height);
        for (const DepthCodec codec : {DepthCodec::Png, DepthCodec::Rvl}) {
            const std::string format = CompressedImages::depthFormat(codec);
            const std::vector<std::uint8_t> payload = CompressedImages::compressedDepth(depth, codec);
            ASSERT_GT(payload.size(), 12u) << map.name << ", " << format;
            std::int32_t header = -1;
            std::memcpy(&header, payload.data(), 4);
            EXPECT_EQ(header, 0) << map.name << ", " << format;
            EXPECT_EQ(CompressedDepth::decode(format, payload.data(), payload.size()), samples)
                << map.name << ", " << format << ": " << payload.size() << " bytes";
        }
    }
}

TEST(CompressedDepth, FormatsAreTheTransportsAndNamesAreChecked) {
    EXPECT_STREQ(CompressedImages::depthFormat(DepthCodec::Png), "16UC1; compressedDepth png");
    EXPECT_STREQ(CompressedImages::depthFormat(DepthCodec::Rvl), "16UC1; compressedDepth rvl");
    const struct {
        const char* name;
        bool taken;
        DepthCodec codec;
    } names[] = {{"png", true, DepthCodec::Png}, {"rvl", true, DepthCodec::Rvl}, {"RVL", false, DepthCodec::Png},
                 {"", false, DepthCodec::Png},   {"zstd", false, DepthCodec::Png}};
    for (const auto& each : names) {
        DepthCodec codec = DepthCodec::Png;
        EXPECT_EQ(CompressedImages::parseDepthCodec(each.name, codec), each.taken) << each.name;
        EXPECT_EQ(codec, each.codec) << each.name;
    }
}

// The RVL columns and rows say the image's size, and a cut stream is not mistaken for one.
TEST(CompressedDepth, RvlCarriesTheSizeAndACutStreamDoesNotDecode) {
    const DepthFrame depth = frameOf(640, 480, roomLike);
    std::vector<std::uint8_t> payload = CompressedImages::compressedDepth(depth, DepthCodec::Rvl);
    std::int32_t columns = 0, rows = 0;
    std::memcpy(&columns, payload.data() + 12, 4);
    std::memcpy(&rows, payload.data() + 16, 4);
    EXPECT_EQ(columns, 640);
    EXPECT_EQ(rows, 480);
    payload.resize(payload.size() - 8);
    EXPECT_TRUE(CompressedDepth::decodeRvl(payload.data(), payload.size()).empty());
}

}  // namespace
