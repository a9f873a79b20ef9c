#pragma once
// The histogram and rainbow colourings of a depth map (the grey one is
// DepthGreyConverter's). Capture thread only.
#include "DepthColouring.h"
#include "core/MapPlacement.h"

#include <array>
#include <cstdint>
#include <vector>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

class DepthColourMapper {
public:
    // Writes the placed part of `map` as RGBA words into the store, coloured by `mode`
    // (Histogram or Rainbow). maxDepth bounds the histogram; near..far (millimetres) is
    // the rainbow's range: near red, far blue, outside it the end colours.
    void convert(DepthColouring mode, const std::uint16_t* map, const MapPlacement& placement, std::uint8_t* rgbaStore,
                 int storeWidth, float maxDepth, int nearDepth, int farDepth);

    // The rainbow's colour for a depth (not 0) in near..far, as convert() writes it: one of
    // 256 steps of a perceptual rainbow (Turbo), opaque, in memory byte order R, G, B, A.
    static std::uint32_t rainbowColour(std::uint16_t depth, int nearDepth, int farDepth);
    // Step `step` (0..255) of that rainbow, as R, G, B.
    static std::array<std::uint8_t, 3> rainbowStepColour(int step);

private:
    // Histogram bins are this many millimetres wide: finer than any grey step, and the
    // tables stay in the processor's first cache.
    static constexpr int kBinShift = kHistogramBinShift;

    void buildHistogramTable(const std::uint16_t* map, const MapPlacement& placement, std::uint32_t lastBin);
    void buildRainbowTable(int nearDepth, int farDepth);
    static std::uint32_t rainbowStep(std::uint16_t depth, int farDepth, std::uint32_t span, std::uint32_t scale);

    std::vector<std::uint32_t> counts;  // two interleaved histograms, so counting runs in parallel
    std::vector<std::uint32_t> greys;   // the histogram's RGBA word for each bin
    std::vector<std::uint32_t> rainbow;  // the rainbow's word for each depth from near to far
    int rainbowNear = -1, rainbowFar = -1;
};

}  // namespace depthview
