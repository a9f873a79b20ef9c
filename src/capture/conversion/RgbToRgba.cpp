/*
 * Widens 3-byte pixels to 4-byte ones in two stages. The vector routine selected at compile time
 * converts whole blocks and returns how many pixels it finished; expand() then has expandScalar()
 * do the rest from that pixel on. Where the processor lacks the unit the count is 0 and the scalar
 * loop does everything.
 */
#include "conversion/RgbToRgba.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DEPTHVIEW_SSSE3 1
#elif defined(__aarch64__) || defined(__ARM_NEON)
#include <arm_neon.h>
#define DEPTHVIEW_NEON 1
#elif defined(__arm__)
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>
#define DEPTHVIEW_NEON 1
#define DEPTHVIEW_NEON_AT_RUN_TIME 1
#endif

namespace depthview {

namespace RgbToRgba {

void expandScalar(const std::uint8_t* rgb, std::uint8_t* rgba, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 255;
    }
}

namespace {

#if defined(DEPTHVIEW_SSSE3)
// Four pixels (12 bytes) a step: a shuffle spreads them to 16 bytes, an OR sets alpha.
// A load takes 16 bytes, so the last pixels are left to the scalar loop.
__attribute__((target("ssse3"))) std::size_t expandVector(const std::uint8_t* rgb, std::uint8_t* rgba,
                                                         std::size_t pixels) {
    // An index of -1 has its top bit set, which makes the shuffle write 0 there; the OR then turns
    // that byte into 255.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t done = 0;
    // Six pixels are 18 bytes, enough for the 16-byte load, while five are only 15. With 10 pixels
    // the steps start at 0 and 4, and the last two pixels are left over.
    for (; done + 6 <= pixels; done += 4) {  // 16 bytes readable from pixel `done` on
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 4 * done), _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha));
    }
    return done;
}
bool haveVectorUnit() {
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
}
#elif defined(DEPTHVIEW_NEON)
// Sixteen pixels a step: NEON loads RGB de-interleaved and stores RGBA interleaved.
#if defined(DEPTHVIEW_NEON_AT_RUN_TIME)
__attribute__((target("fpu=neon")))
#endif
std::size_t expandVector(const std::uint8_t* rgb, std::uint8_t* rgba, std::size_t pixels) {
    std::size_t done = 0;
    // The load takes exactly the 48 bytes of 16 pixels, so no margin is needed: of 40 pixels, 32
    // are done here.
    for (; done + 16 <= pixels; done += 16) {
        const uint8x16x3_t in = vld3q_u8(rgb + 3 * done);
        uint8x16x4_t out;
        out.val[0] = in.val[0];
        out.val[1] = in.val[1];
        out.val[2] = in.val[2];
        out.val[3] = vdupq_n_u8(255);
        vst4q_u8(rgba + 4 * done, out);
    }
    return done;
}
bool haveVectorUnit() {
#if defined(DEPTHVIEW_NEON_AT_RUN_TIME)
    static const bool neon = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
    return neon;
#else
    return true;
#endif
}
#else
std::size_t expandVector(const std::uint8_t*, std::uint8_t*, std::size_t) { return 0; }
bool haveVectorUnit() { return false; }
#endif

}  // namespace

// The buffers must not overlap, since output advances faster than input and would overwrite pixels
// not yet read. rgba needs room for 4 * pixels bytes.
void expand(const std::uint8_t* rgb, std::uint8_t* rgba, std::size_t pixels) {
    const std::size_t done = haveVectorUnit() ? expandVector(rgb, rgba, pixels) : 0;
    expandScalar(rgb + 3 * done, rgba + 4 * done, pixels - done);
}

}  // namespace RgbToRgba

}  // namespace depthview
