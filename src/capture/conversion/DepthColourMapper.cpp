/*
 * Colours 16-bit depth samples as RGBA pixels, writing them into a placed rectangle of a larger
 * store. convert first builds a lookup table, then maps each sample through it: the rainbow table
 * is kept until the range changes, while the histogram table is rebuilt from the map on each call.
 * In both, a sample of 0 means no reading and becomes four zero bytes, so it is transparent. The
 * tables are members that convert rewrites, so one mapper must not convert on two threads at once.
 */
#include "conversion/DepthColourMapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace depthview {

namespace {

// Packs an opaque pixel so that its bytes lie in memory as R, G, B, A on either byte order; the
// tables can then be copied out a whole word at a time.
inline std::uint32_t word(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return (r << 24) | (g << 16) | (b << 8) | 0xFFu;
#else
    return r | (g << 8) | (b << 16) | 0xFF000000u;
#endif
}

inline std::uint32_t toByte(float v) {
    // The clamp is needed because the polynomial strays slightly outside 0 to 1: blue at t = 1
    // comes to about -0.026.
    return static_cast<std::uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
}

// A polynomial fit of the Turbo colour map at t (0 dark blue, 1 dark red).
std::uint32_t turbo(float t) {
    const float r = 0.13572138f + t * (4.61539260f + t * (-42.66032258f + t * (132.13108234f + t * (-152.94239396f + t * 59.28637943f))));
    const float g = 0.09140261f + t * (2.19418839f + t * (4.84296658f + t * (-14.18503333f + t * (4.27729857f + t * 2.82956604f))));
    const float b = 0.10667330f + t * (12.64194608f + t * (-60.58204836f + t * (110.36276771f + t * (-89.90310912f + t * 27.34824973f))));
    return word(toByte(r), toByte(g), toByte(b));
}

const std::vector<std::uint32_t>& turboPalette() {
    static const std::vector<std::uint32_t> steps = [] {
        std::vector<std::uint32_t> p(256);
        for (int i = 0; i < 256; ++i) p[static_cast<std::size_t>(i)] = turbo(static_cast<float>(i) / 255.0f);
        return p;
    }();
    return steps;
}

// memcpy writes the word without asking for a 4-byte aligned address or breaking the aliasing
// rules.
inline void put(std::uint8_t* out, std::uint32_t w) { std::memcpy(out, &w, 4); }

}  // namespace

// Step 255 at the near end, 0 at the far end: (far - d) scaled to 0..255 in 16.16 fixed point.
std::uint32_t DepthColourMapper::rainbowStep(std::uint16_t depth, int farDepth, std::uint32_t span,
                                             std::uint32_t scale) {
    const int fromFar = farDepth - static_cast<int>(depth);
    // Depths outside the range take the colour of its nearer end. The limit to span also keeps
    // clamped * scale within 255 << 16, so the product fits 32 bits. For 500 to 4500, scale is
    // 4177 and depth 2500 gives 2000 * 4177 >> 16 = step 127.
    const std::uint32_t clamped = fromFar <= 0 ? 0u : std::min(static_cast<std::uint32_t>(fromFar), span);
    return (clamped * scale) >> 16;
}

std::uint32_t DepthColourMapper::rainbowColour(std::uint16_t depth, int nearDepth, int farDepth) {
    // At least 1, so that equal ends do not divide by zero.
    const std::uint32_t span = static_cast<std::uint32_t>(std::max(1, farDepth - nearDepth));
    const std::uint32_t scale = (255u << 16) / span;
    return turboPalette()[std::min(255u, rainbowStep(depth, farDepth, span, scale))];
}

std::array<std::uint8_t, 3> DepthColourMapper::rainbowStepColour(int step) {
    std::uint8_t bytes[4];
    put(bytes, turboPalette()[static_cast<std::size_t>(std::min(255, std::max(0, step)))]);
    return {bytes[0], bytes[1], bytes[2]};  // memory order R, G, B, A on either byte order
}

// Rainbow uses the near and far depths; the other modes share the histogram path, which uses
// maxDepth instead. A null map or store leaves everything as it was.
void DepthColourMapper::convert(DepthColouring mode, const std::uint16_t* map, const MapPlacement& placement,
                                std::uint8_t* rgbaStore, int storeWidth, float maxDepth, int nearDepth, int farDepth) {
    if (map == nullptr || rgbaStore == nullptr) return;
    auto rowOut = [&](int row) {
        // storeWidth counts pixels, hence the factor 4 for bytes; the store's rows may be wider
        // than the placement.
        return rgbaStore + (static_cast<std::size_t>(placement.storeY + row) * storeWidth + placement.storeX) * 4;
    };
    auto rowIn = [&](int row) { return map + static_cast<std::size_t>(row) * placement.mapStride; };

    if (mode == DepthColouring::Rainbow) {
        buildRainbowTable(nearDepth, farDepth);
        const std::uint32_t* __restrict words = rainbow.data();
        const std::uint32_t low = static_cast<std::uint32_t>(rainbowNear);
        const std::uint32_t high = static_cast<std::uint32_t>(rainbowFar);
        for (int row = 0; row < placement.rows; ++row) {
            const std::uint16_t* __restrict source = rowIn(row);
            std::uint8_t* __restrict out = rowOut(row);
            for (int i = 0; i < placement.columns; ++i) {
                const std::uint32_t d = source[i];
                // Clamped to the range, then counted from its near end: for 500 to 4500 the table
                // has 4001 entries, depth 300 reads entry 0 and depth 9000 entry 4000.
                const std::uint32_t w = words[std::min(std::max(d, low), high) - low];
                put(out + 4 * i, d != 0 ? w : 0u);
            }
        }
        return;
    }

    // Limited before the cast, as a negative float has no defined unsigned value. Samples beyond
    // maxDepth share the last bin.
    const std::uint32_t lastBin = static_cast<std::uint32_t>(std::max(1.0f, std::min(65535.0f, maxDepth))) >> kBinShift;
    buildHistogramTable(map, placement, lastBin);
    const std::uint32_t* __restrict table = greys.data();
    for (int row = 0; row < placement.rows; ++row) {
        const std::uint16_t* __restrict source = rowIn(row);
        std::uint8_t* __restrict out = rowOut(row);
        for (int i = 0; i < placement.columns; ++i) {
            const std::uint16_t d = source[i];
            const std::uint32_t w = table[std::min<std::uint32_t>(d >> kBinShift, lastBin)];
            put(out + 4 * i, d != 0 ? w : 0u);
        }
    }
}

void DepthColourMapper::buildRainbowTable(int nearDepth, int farDepth) {
    // The test for an empty table makes the first call build it even if the range equals the
    // stored one.
    if (nearDepth == rainbowNear && farDepth == rainbowFar && !rainbow.empty()) return;
    rainbowNear = nearDepth;
    rainbowFar = farDepth;
    rainbow.resize(static_cast<std::size_t>(std::max(0, farDepth - nearDepth)) + 1);
    for (std::size_t i = 0; i < rainbow.size(); ++i) {
        rainbow[i] = rainbowColour(static_cast<std::uint16_t>(nearDepth + static_cast<int>(i)), nearDepth, farDepth);
    }
}

void DepthColourMapper::buildHistogramTable(const std::uint16_t* map, const MapPlacement& placement,
                                            std::uint32_t lastBin) {
    const std::size_t bins = static_cast<std::size_t>(lastBin) + 1;
    // Cleared for each map. The two halves take alternate samples, so neighbours falling in the
    // same bin do not wait on each other's increment; they are summed at the end.
    counts.assign(2 * bins, 0);
    std::uint32_t* even = counts.data();
    std::uint32_t* odd = counts.data() + bins;
    // Every second pixel of every second row is counted: the shares of each depth come
    // out the same, at a quarter of the work.
    std::uint32_t zeros = 0, counted = 0;
    for (int row = 0; row < placement.rows; row += 2) {
        const std::uint16_t* source = map + static_cast<std::size_t>(row) * placement.mapStride;
        int i = 0;
        // Takes columns i and i + 2 while both exist; with 6 columns it reads 0 and 2, and the
        // loop below picks up 4.
        for (; i + 2 < placement.columns; i += 4) {
            zeros += (source[i] == 0) + (source[i + 2] == 0);
            ++even[std::min<std::uint32_t>(source[i] >> kBinShift, lastBin)];
            ++odd[std::min<std::uint32_t>(source[i + 2] >> kBinShift, lastBin)];
            counted += 2;
        }
        for (; i < placement.columns; i += 2) {
            zeros += source[i] == 0;
            ++even[std::min<std::uint32_t>(source[i] >> kBinShift, lastBin)];
            ++counted;
        }
    }
    // Bin 0 holds the samples 1 to 3 as well as the ones without a reading.
    const std::uint32_t readings = counted - zeros;
    greys.resize(bins);
    // A depth's grey is the share of readings at or beyond its bin: the nearest is white.
    // 255 / readings in 32.32 fixed point, rounded up so whole shares come out whole.
    const std::uint64_t scale = readings == 0 ? 0 : ((255ull << 32) + readings - 1) / readings;
    std::uint32_t nearer = 0;
    for (std::size_t b = 0; b < bins; ++b) {
        // nearer holds the readings in the bins before this one. Four readings in four successive
        // bins come out as 255, 191, 127 and 63. Without readings the scale is 0, so all bins are
        // black.
        const std::uint32_t grey = static_cast<std::uint32_t>(((readings - nearer) * scale) >> 32);
        greys[b] = word(grey, grey, grey);
        // Samples of 0 were counted in bin 0 but are not in readings, so they are taken out here;
        // otherwise nearer could exceed readings and the subtraction above would wrap.
        nearer += even[b] + odd[b] - (b == 0 ? zeros : 0);
    }
}

}  // namespace depthview

// The same colours as the rainbow image, three bytes a step from far (0) to near (255), built once
// on first use.
const std::array<std::uint8_t, 256 * 3>& depthview::rainbowPalette() {
    static const std::array<std::uint8_t, 256 * 3> palette = [] {
        std::array<std::uint8_t, 256 * 3> bytes{};
        for (int step = 0; step < 256; ++step) {
            const std::array<std::uint8_t, 3> colour = depthview::DepthColourMapper::rainbowStepColour(step);
            for (int c = 0; c < 3; ++c) bytes[static_cast<std::size_t>(3 * step + c)] = colour[static_cast<std::size_t>(c)];
        }
        return bytes;
    }();
    return palette;
}
