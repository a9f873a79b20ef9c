/*
 * Turns depth samples into grey pixels through a table that setMaxDepth() fills from
 * literalGrey(), so the division is done once for each sample value and not for each pixel.
 * convert() writes nothing until that table exists. copyRaw() needs no table and moves the samples
 * unchanged.
 */
#include "DepthGreyConverter.h"

#include <cstring>

std::uint8_t DepthGreyConverter::literalGrey(std::uint16_t depth, float maxDepth) {
    if (depth == 0) return 0;
    // Written as a negation so that a NaN maximum also ends here.
    if (!(maxDepth > 0.0f)) return 255;
    const float step = maxDepth / 255.0f;
    // With a maximum of 10000 the step is about 39.2, so depth 5000 gives 127.5, which is cut to
    // 127.
    const float quotient = static_cast<float>(depth) / step;
    if (quotient >= 255.0f) return 255;
    return static_cast<std::uint8_t>(static_cast<unsigned>(quotient));
}

void DepthGreyConverter::setMaxDepth(float maxDepth) {
    // Entry 0 keeps its four zero bytes, since the loop starts at 1: no reading stays transparent.
    table.assign(65536, 0);
    for (std::uint32_t d = 1; d < 65536; ++d) {
        const std::uint8_t grey = literalGrey(static_cast<std::uint16_t>(d), maxDepth);
        const std::uint8_t pixel[4] = {grey, grey, grey, 255};
        std::memcpy(&table[d], pixel, 4);
    }
}

void DepthGreyConverter::convert(const std::uint16_t* map, const MapPlacement& placement, std::uint8_t* rgbaStore,
                                 int storeWidth) const {
    if (table.empty() || map == nullptr || rgbaStore == nullptr) return;
    const std::uint32_t* lookup = table.data();
    for (int row = 0; row < placement.rows; ++row) {
        const std::uint16_t* source = map + static_cast<std::size_t>(row) * placement.mapStride;
        std::uint8_t* destination =
            rgbaStore + (static_cast<std::size_t>(placement.storeY + row) * storeWidth + placement.storeX) * 4;
        for (int column = 0; column < placement.columns; ++column) {
            std::memcpy(destination + column * 4, &lookup[source[column]], 4);
        }
    }
}

void DepthGreyConverter::copyRaw(const std::uint16_t* map, const MapPlacement& placement, std::uint16_t* rawStore,
                                 int storeWidth) {
    if (map == nullptr || rawStore == nullptr) return;
    // Rows lie back to back in both buffers only when the widths match and the whole store is
    // covered; one copy then does for all of them.
    if (placement.coversStore && placement.mapStride == storeWidth) {
        std::memcpy(rawStore, map, static_cast<std::size_t>(placement.rows) * storeWidth * sizeof(std::uint16_t));
        return;
    }
    for (int row = 0; row < placement.rows; ++row) {
        std::memcpy(rawStore + static_cast<std::size_t>(placement.storeY + row) * storeWidth + placement.storeX,
                    map + static_cast<std::size_t>(row) * placement.mapStride,
                    static_cast<std::size_t>(placement.columns) * sizeof(std::uint16_t));
    }
}
