#pragma once
// How the depth image is coloured: the grey of the default view, histogram equalised
// (near is bright, spread so every depth band gets its share of greys), or a rainbow
// over a near/far range. Pixels without a reading stay transparent in every mode.
#include <array>
#include <cstdint>

namespace depthview {

enum class DepthColouring { Grey, Histogram, Rainbow };

// What a colouring done elsewhere (the browser view's page) needs to give the same colours
// as the grabber: the rainbow's 256 steps as R, G, B bytes (step 255 at the near end of the
// range, 0 at the far end), and the width of a histogram bin, as a shift of millimetres.
const std::array<std::uint8_t, 256 * 3>& rainbowPalette();
constexpr int kHistogramBinShift = 2;

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::DepthColouring;
using depthview::rainbowPalette;
using depthview::kHistogramBinShift;
#endif
