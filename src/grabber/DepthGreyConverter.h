#pragma once
// Depth samples to grey RGBA pixels. The grey of a sample d is the single-precision
// quotient d / (maxDepth / 255), truncated, saturated at 255 for depths beyond the
// maximum; alpha is 0 where there is no reading (d = 0) and 255 elsewhere. With a
// maximum depth of 0 every reading is white.
#include "MapPlacement.h"

#include <cstdint>
#include <vector>

class DepthGreyConverter {
public:
    // The formula itself, one sample at a time: the reference the table is built from.
    static std::uint8_t literalGrey(std::uint16_t depth, float maxDepth);

    // Builds the lookup table for this maximum depth.
    void setMaxDepth(float maxDepth);
    bool isReady() const { return !table.empty(); }

    // Converts the placed part of a map into a store of storeWidth RGBA pixels a row.
    void convert(const std::uint16_t* map, const MapPlacement& placement, std::uint8_t* rgbaStore,
                 int storeWidth) const;
    // Copies the placed part of a map into a store of storeWidth samples a row.
    static void copyRaw(const std::uint16_t* map, const MapPlacement& placement, std::uint16_t* rawStore,
                        int storeWidth);

private:
    // One packed RGBA pixel for each of the 65536 sample values, bytes in memory order.
    std::vector<std::uint32_t> table;
};
