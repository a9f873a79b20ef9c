#pragma once
// Where a (possibly cropped) map lands in a store of the full frame's size: map pixel
// (x, y) goes to store pixel (xOffset + x, yOffset + y), and what falls outside the
// store is clipped.
#include <algorithm>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

struct MapPlacement {
    int storeX = 0;       // first store column written
    int storeY = 0;       // first store row written
    int columns = 0;      // map columns that fit
    int rows = 0;         // map rows that fit
    int mapStride = 0;    // samples per map row
    bool coversStore = false;  // every store pixel is written

    static MapPlacement place(int storeWidth, int storeHeight, int xRes, int yRes, int xOffset, int yOffset) {
        MapPlacement p;
        p.storeX = xOffset;
        p.storeY = yOffset;
        p.mapStride = std::max(xRes, 0);
        p.columns = std::max(0, std::min(xRes, storeWidth - xOffset));
        p.rows = std::max(0, std::min(yRes, storeHeight - yOffset));
        p.coversStore = xOffset == 0 && yOffset == 0 && p.columns == storeWidth && p.rows == storeHeight;
        return p;
    }
};

}  // namespace depthview
