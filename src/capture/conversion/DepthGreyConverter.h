#pragma once
// Depth samples to grey RGBA pixels. The grey of a sample d is the single-precision
// quotient d / (maxDepth / 255), truncated, saturated at 255 for depths beyond the
// maximum; alpha is 0 where there is no reading (d = 0) and 255 elsewhere. With a
// maximum depth of 0 every reading is white.
#include "core/MapPlacement.h"

#include <cstdint>
#include <vector>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

class DepthGreyConverter {
public:
    // The formula itself, one sample at a time: the reference the table is built from.
    static std::uint8_t literalGrey(std::uint16_t depth, float maxDepth);

    // Finds the integer form of the formula for this maximum depth (below).
    void setMaxDepth(float maxDepth);
    bool isReady() const { return ready; }
    // False when no integer form matched (about one maximum in twenty); rows then go
    // through a table of the formula's 65536 results.
    bool usesIntegerForm() const { return multiplier != 0; }

    // Converts the placed part of a map into a store of storeWidth RGBA pixels a row.
    void convert(const std::uint16_t* map, const MapPlacement& placement, std::uint8_t* rgbaStore,
                 int storeWidth) const;
    // Both at once, row by row, so each row of the map is read from memory only once.
    void convertAndCopyRaw(const std::uint16_t* map, const MapPlacement& placement, std::uint8_t* rgbaStore,
                           std::uint16_t* rawStore, int storeWidth) const;

    // The integer form runs on the processor's vector unit where it has one (NEON on a
    // Pi, found at run time on 32-bit ARM; AVX2 on a PC). Scalar: one sample at a time,
    // the reference the vector code is checked against.
    enum class Unit { Vector, Scalar };
    void setUnit(Unit unit) { this->unit = unit; }
    // Whether the vector path runs on this processor.
    static bool hasVectorUnit();

private:
    bool findIntegerForm();
    void convertRow(const std::uint16_t* source, std::uint8_t* rgba, int count) const;

    // The integer form: grey = (min(d, clampAt) * multiplier) >> shift, at most 255. It
    // is chosen only after it has matched the formula for all 65536 samples, and needs
    // neither division nor a table, so the compiler vectorises it (NEON on the Pi).
    float maxDepth = 0.0f;
    std::uint32_t clampAt = 0;     // the smallest sample whose grey is 255
    std::uint32_t multiplier = 0;  // 0: no integer form
    int shift = 0;
    std::vector<std::uint32_t> table;  // without an integer form: the RGBA word of each sample
    bool ready = false;
    Unit unit = Unit::Vector;
};

}  // namespace depthview
