/*
 * Colours a depth map in two passes: one fills a table with an RGBA word for each sample value,
 * the other looks every placed sample up in it. The histogram table depends on the frame, so it is
 * rebuilt on each call; the rainbow table depends only on its range and is kept until that
 * changes. Both use the same table, and the remembered near and far depths say whether it still
 * holds a rainbow.
 */
#include "DepthColourMapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Packs the channels so that the bytes lie in memory as R, G, B, A on either byte order. For 0x11,
// 0x22, 0x33 the little-endian word is 0xFF332211.
inline std::uint32_t word(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return (r << 24) | (g << 16) | (b << 8) | 0xFFu;
#else
    return r | (g << 8) | (b << 16) | 0xFF000000u;
#endif
}

// Clamps before rounding, so a value outside 0 to 1 cannot spill into a neighbouring channel of
// the word; 0.5 gives 128.
inline std::uint32_t toByte(float v) {
    return static_cast<std::uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
}

}  // namespace

// A polynomial fit of the Turbo colour map: perceptually ordered, dark blue to dark red.
std::uint32_t DepthColourMapper::rainbowWord(float t) {
    t = std::min(1.0f, std::max(0.0f, t));
    const float r = 0.13572138f + t * (4.61539260f + t * (-42.66032258f + t * (132.13108234f + t * (-152.94239396f + t * 59.28637943f))));
    const float g = 0.09140261f + t * (2.19418839f + t * (4.84296658f + t * (-14.18503333f + t * (4.27729857f + t * 2.82956604f))));
    const float b = 0.10667330f + t * (12.64194608f + t * (-60.58204836f + t * (110.36276771f + t * (-89.90310912f + t * 27.34824973f))));
    return word(toByte(r), toByte(g), toByte(b));
}

void DepthColourMapper::convert(DepthColouring mode, const std::uint16_t* map, const MapPlacement& placement,
                                std::uint8_t* rgbaStore, int storeWidth, float maxDepth, int nearDepth, int farDepth) {
    if (map == nullptr || rgbaStore == nullptr) return;
    if (mode == DepthColouring::Rainbow) {
        buildRainbowTable(nearDepth, farDepth);
        mapThroughTable(map, placement, rgbaStore, storeWidth, 65535);
        return;
    }
    // At least 1, so that there is a bin for readings besides bin 0; depths beyond the last bin
    // are counted in it.
    const int maxBin = std::max(1, std::min(65535, static_cast<int>(maxDepth)));
    rainbowNear = rainbowFar = -1;  // the table is the histogram's now
    buildHistogramTable(map, placement, maxBin);
    mapThroughTable(map, placement, rgbaStore, storeWidth, maxBin);
}

void DepthColourMapper::buildHistogramTable(const std::uint16_t* map, const MapPlacement& placement, int maxBin) {
    histogram.assign(static_cast<std::size_t>(maxBin) + 1, 0);
    std::uint32_t* bins = histogram.data();
    const std::uint32_t last = static_cast<std::uint32_t>(maxBin);
    for (int row = 0; row < placement.rows; ++row) {
        const std::uint16_t* source = map + static_cast<std::size_t>(row) * placement.mapStride;
        for (int i = 0; i < placement.columns; ++i) ++bins[std::min<std::uint32_t>(source[i], last)];
    }
    const std::uint32_t readings = static_cast<std::uint32_t>(placement.rows) * placement.columns - bins[0];
    table.resize(histogram.size());
    table[0] = 0;  // no reading: transparent
    // Each depth's grey is the share of readings at or beyond it: the nearest is white.
    std::uint32_t nearer = 0;
    // The count of nearer readings is raised after the grey is taken, so a depth's own readings
    // count towards it. With one reading at 500 and three at 800, depth 500 gets 255 * 4 / 4 = 255
    // and depth 800 gets 255 * 3 / 4 = 191.
    for (std::size_t d = 1; d < histogram.size(); ++d) {
        const std::uint32_t grey = readings == 0 ? 0 : static_cast<std::uint32_t>(255ull * (readings - nearer) / readings);
        nearer += bins[d];
        table[d] = word(grey, grey, grey);
    }
}

void DepthColourMapper::buildRainbowTable(int nearDepth, int farDepth) {
    // The size alone would not do as a test, since a histogram with 65535 as its last bin has as
    // many entries; convert() therefore resets the remembered range.
    if (nearDepth == rainbowNear && farDepth == rainbowFar && table.size() == 65536) return;
    rainbowNear = nearDepth;
    rainbowFar = farDepth;
    table.resize(65536);
    table[0] = 0;
    // At least 1, so equal or reversed depths do not divide by zero or flip the colours.
    const float span = static_cast<float>(std::max(1, farDepth - nearDepth));
    for (std::uint32_t d = 1; d < 65536; ++d) {
        // With near 500 and far 4500, depth 500 gives 1, 2500 gives 0.5 and 4500 gives 0;
        // rainbowWord() clamps what falls outside.
        table[d] = rainbowWord(1.0f - (static_cast<float>(d) - static_cast<float>(nearDepth)) / span);
    }
}

void DepthColourMapper::mapThroughTable(const std::uint16_t* map, const MapPlacement& placement,
                                        std::uint8_t* rgbaStore, int storeWidth, int lastBin) const {
    const std::uint32_t* words = table.data();
    const std::uint32_t last = static_cast<std::uint32_t>(lastBin);
    for (int row = 0; row < placement.rows; ++row) {
        const std::uint16_t* source = map + static_cast<std::size_t>(row) * placement.mapStride;
        std::uint8_t* out =
            rgbaStore + (static_cast<std::size_t>(placement.storeY + row) * storeWidth + placement.storeX) * 4;
        for (int i = 0; i < placement.columns; ++i) {
            const std::uint32_t w = words[std::min<std::uint32_t>(source[i], last)];
            std::memcpy(out + 4 * i, &w, 4);
        }
    }
}
