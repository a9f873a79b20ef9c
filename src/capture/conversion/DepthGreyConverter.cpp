/*
 * Turns 16-bit depth samples into RGBA words, row by row. setMaxDepth() has to run first: it looks
 * for a multiplier and shift that give the same grey as literalGrey() for each possible sample,
 * and fills a lookup table when the search fails. Until then both convert functions return without
 * writing. Afterwards they work out each row's place from the MapPlacement and pass it to
 * convertRow(), which picks table, vector or scalar code from what setMaxDepth() left. That state
 * has no lock, so the maximum must not change while a conversion runs.
 */
#include "conversion/DepthGreyConverter.h"

#include <cmath>
#include <cstring>

#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace depthview {

// The divisor is rounded to single precision before the division, and findIntegerForm() compares
// against exactly that result, so rearranging the arithmetic can change greys. With maxDepth 5100
// the step is 20: depth 1000 gives 50, 5099 gives 254 (254.95 truncated) and 5100 gives 255.
std::uint8_t DepthGreyConverter::literalGrey(std::uint16_t depth, float maxDepth) {
    if (depth == 0) return 0;
    // Written as a negation so that NaN lands here too, along with zero and negative maxima.
    if (!(maxDepth > 0.0f)) return 255;
    const float step = maxDepth / 255.0f;
    const float quotient = static_cast<float>(depth) / step;
    // Tested before the cast, because converting a float too large for the integer type is
    // undefined; a tiny maxDepth can produce such a quotient.
    if (quotient >= 255.0f) return 255;
    return static_cast<std::uint8_t>(static_cast<unsigned>(quotient));
}

namespace {

// (d * multiplier) >> shift in 32-bit arithmetic: the multiplier's two 16-bit halves are
// applied apart, which floors to the same value for shift >= 16.
inline std::uint32_t scaled(std::uint32_t d, std::uint32_t high, std::uint32_t low, int shift) {
    // Neither d * low nor d * high can wrap on its own, as the factors are below 65536; the sum
    // can, which is why findIntegerForm() bounds it.
    return (d * high + ((d * low) >> 16)) >> (shift - 16);
}

// The RGBA bytes (g, g, g, 255) as one word in memory order.
inline std::uint32_t opaqueGrey(std::uint32_t g) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return (g << 24) | (g << 16) | (g << 8) | 0xFFu;
#else
    return g | (g << 8) | (g << 16) | 0xFF000000u;
#endif
}

}  // namespace

void DepthGreyConverter::setMaxDepth(float newMaxDepth) {
    maxDepth = newMaxDepth;
    // Zero is what convertRow() reads as "use the table", so it stands unless the search below
    // succeeds.
    multiplier = 0;
    table.clear();
    ready = true;
    if (findIntegerForm()) return;
    // One entry for each 16-bit value, so a sample can index the table without a range check.
    // Entry 0 stays fully transparent.
    table.resize(65536);
    for (std::uint32_t d = 0; d < 65536; ++d) {
        table[d] = d != 0 ? opaqueGrey(literalGrey(static_cast<std::uint16_t>(d), maxDepth)) : 0u;
    }
}

bool DepthGreyConverter::findIntegerForm() {
    if (!(maxDepth > 0.0f)) return false;  // every reading white: the table serves

    // Stays at 65535 when no sample reaches white, for instance with maxDepth 100000; the clamp
    // then changes nothing.
    std::uint32_t firstWhite = 65535;
    for (std::uint32_t d = 1; d < 65536; ++d) {
        if (literalGrey(static_cast<std::uint16_t>(d), maxDepth) == 255) {
            firstWhite = d;
            break;
        }
    }
    // Smallest shift first, trying the multipliers around 255 / maxDepth * 2^shift. For maxDepth
    // 5100 and shift 16 the ideal is 3276.8, so 3273 to 3279 are tried: 3276 fails, since depth 20
    // gives 0 instead of 1, and 3277 matches, since 1000 * 3277 >> 16 is 50.
    for (int candidateShift = 16; candidateShift <= 32; ++candidateShift) {
        const double ideal = std::ldexp(255.0 / maxDepth, candidateShift);
        for (long long m = static_cast<long long>(ideal) - 3; m <= static_cast<long long>(ideal) + 3; ++m) {
            if (m <= 0 || m > 0xFFFFFFFFLL) continue;
            const auto high = static_cast<std::uint32_t>(m >> 16);
            const auto low = static_cast<std::uint32_t>(m & 0xFFFF);
            // Keeps the sum in scaled() within 32 bits: d is clamped to firstWhite, and the low
            // half adds less than firstWhite.
            if (static_cast<unsigned long long>(firstWhite) * high + firstWhite > 0xFFFFFFFFULL) continue;
            bool matches = true;
            // Sample 0 is left out because integerRow() writes its word without using the grey.
            for (std::uint32_t d = 1; d < 65536 && matches; ++d) {
                const std::uint32_t grey = scaled(d < firstWhite ? d : firstWhite, high, low, candidateShift);
                matches = (grey > 255 ? 255 : grey) == literalGrey(static_cast<std::uint16_t>(d), maxDepth);
            }
            if (matches) {
                multiplier = static_cast<std::uint32_t>(m);
                shift = candidateShift;
                clampAt = firstWhite;
                return true;
            }
        }
    }
    return false;
}

namespace {

// One row in the integer form. Written once, compiled for each unit below.
__attribute__((always_inline)) inline void integerRow(const std::uint16_t* source, std::uint8_t* rgba, int count,
                                                      std::uint32_t multiplier, std::uint32_t limit, int shift) {
    const std::uint32_t high = multiplier >> 16;
    const std::uint32_t low = multiplier & 0xFFFF;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t d = source[i];
        // Clamp and cap must stay the same as in findIntegerForm(), whose check covers only this
        // exact arithmetic.
        std::uint32_t grey = scaled(d < limit ? d : limit, high, low, shift);
        grey = grey > 255 ? 255 : grey;
        // A select on the value, not a skipped write: pixels without a reading must overwrite what
        // the store held before.
        const std::uint32_t word = d != 0 ? opaqueGrey(grey) : 0u;
        std::memcpy(rgba + 4 * i, &word, 4);
    }
}

// The attribute stops GCC from vectorising the inlined loop, which would leave no scalar reference
// to compare with.
__attribute__((optimize("no-tree-vectorize"))) void integerRowScalar(const std::uint16_t* source, std::uint8_t* rgba,
                                                                     int count, std::uint32_t multiplier,
                                                                     std::uint32_t limit, int shift) {
    integerRow(source, rgba, count, multiplier, limit, shift);
}

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
// AVX2 where the processor has it. (The choice is made by an ifunc resolver, which runs
// before ThreadSanitizer's runtime is up.)
__attribute__((target_clones("avx2", "default")))
#elif defined(__arm__) && !defined(__ARM_NEON)
// 32-bit ARM as Debian builds it has no NEON by default; this row is compiled for it and
// runs only where the processor has it (hasVectorUnit).
#define DEPTHVIEW_NEON_AT_RUN_TIME 1
__attribute__((target("fpu=neon")))
#endif
void integerRowVector(const std::uint16_t* source, std::uint8_t* rgba, int count, std::uint32_t multiplier,
                      std::uint32_t limit, int shift) {
    integerRow(source, rgba, count, multiplier, limit, shift);
}

}  // namespace

bool DepthGreyConverter::hasVectorUnit() {
#ifdef DEPTHVIEW_NEON_AT_RUN_TIME
    static const bool neon = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
    return neon;
#else
    return true;  // arm64 always has NEON; x86-64 always has SSE2, and picks AVX2 itself
#endif
}

void DepthGreyConverter::convertRow(const std::uint16_t* source, std::uint8_t* rgba, int count) const {
    if (multiplier == 0) {
        const std::uint32_t* words = table.data();
        for (int i = 0; i < count; ++i) std::memcpy(rgba + 4 * i, &words[source[i]], 4);
        return;
    }
    // The processor check must precede the call: NEON instructions trap on a 32-bit ARM processor
    // without the unit.
    if (unit == Unit::Vector && hasVectorUnit()) {
        integerRowVector(source, rgba, count, multiplier, clampAt, shift);
    } else {
        integerRowScalar(source, rgba, count, multiplier, clampAt, shift);
    }
}

void DepthGreyConverter::convert(const std::uint16_t* map, const MapPlacement& placement, std::uint8_t* rgbaStore,
                                 int storeWidth) const {
    if (!ready || map == nullptr || rgbaStore == nullptr) return;
    // mapStride counts samples and storeWidth counts pixels, hence the factor 4 for bytes. With
    // storeWidth 640, storeX 10 and storeY 2, the first row starts at pixel 1290, byte 5160. The
    // placement must fit both buffers, as no bounds are tested here.
    for (int row = 0; row < placement.rows; ++row) {
        convertRow(map + static_cast<std::size_t>(row) * placement.mapStride,
                   rgbaStore + (static_cast<std::size_t>(placement.storeY + row) * storeWidth + placement.storeX) * 4,
                   placement.columns);
    }
}

void DepthGreyConverter::convertAndCopyRaw(const std::uint16_t* map, const MapPlacement& placement,
                                           std::uint8_t* rgbaStore, std::uint16_t* rawStore, int storeWidth) const {
    if (!ready || map == nullptr || rgbaStore == nullptr || rawStore == nullptr) return;
    for (int row = 0; row < placement.rows; ++row) {
        const std::uint16_t* source = map + static_cast<std::size_t>(row) * placement.mapStride;
        // A pixel index shared by both stores: used as it is for the 16-bit samples, times 4 for
        // the RGBA bytes.
        const std::size_t first = static_cast<std::size_t>(placement.storeY + row) * storeWidth + placement.storeX;
        std::memcpy(rawStore + first, source, static_cast<std::size_t>(placement.columns) * sizeof(std::uint16_t));
        convertRow(source, rgbaStore + first * 4, placement.columns);
    }
}

}  // namespace depthview
