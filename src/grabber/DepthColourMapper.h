#pragma once
// The histogram and rainbow colourings of a depth map (the grey one is
// DepthGreyConverter's). Capture thread only.
#include "DepthColouring.h"
#include "MapPlacement.h"

#include <cstdint>
#include <vector>

class DepthColourMapper {
public:
    // Writes the placed part of `map` as RGBA words into the store, coloured by `mode`
    // (Histogram or Rainbow). maxDepth bounds the histogram; near..far (millimetres) is
    // the rainbow's range: near red, far blue, outside it the end colours.
    void convert(DepthColouring mode, const std::uint16_t* map, const MapPlacement& placement, std::uint8_t* rgbaStore,
                 int storeWidth, float maxDepth, int nearDepth, int farDepth);

    // The rainbow's colour at t (0 far, 1 near), opaque.
    static std::uint32_t rainbowWord(float t);

private:
    void buildHistogramTable(const std::uint16_t* map, const MapPlacement& placement, int maxBin);
    void buildRainbowTable(int nearDepth, int farDepth);
    void mapThroughTable(const std::uint16_t* map, const MapPlacement& placement, std::uint8_t* rgbaStore,
                         int storeWidth, int lastBin) const;

    std::vector<std::uint32_t> histogram;
    std::vector<std::uint32_t> table;  // an RGBA word for each sample value up to lastBin
    int rainbowNear = -1, rainbowFar = -1;
};
