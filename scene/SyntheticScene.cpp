/*
 * Draws one frame of a moving test scene, as depth samples or as RGB pixels, from the frame number
 * and the picture size alone. layoutFor turns these into rows and columns, and both the depth and
 * the colour drawing start from it, so the two pictures of a frame line up pixel by pixel. Rows
 * are painted from back to front, with the box last. Nothing is kept between calls, and the caller
 * provides a buffer large enough for the whole picture.
 */
#include "SyntheticScene.h"

#include <algorithm>
#include <cmath>

namespace SyntheticScene {
namespace {

constexpr float kHorizon = 0.55f;  // where the wall meets the floor, as a share of the height
constexpr std::uint16_t kNearFloorDepth = 1200;

// The right and bottom edges are exclusive. The columns are not limited to the picture here; the
// drawing functions clamp them.
struct Layout {
    int horizonRow, boxLeft, boxRight, boxTop, boxBottom, shadowRight;
    float holeX, holeY, holeRadius;
};

Layout layoutFor(int frame, int width, int height) {
    const float phase = static_cast<float>(frame % kLoopFrames) / kLoopFrames;
    // The cosine carries the centre from 0.2 of the width at frame 0 to 0.8 at frame 45 and back,
    // slowing at both ends, so the loop closes without a jump. At a width of 640, frame 0 has its
    // centre at column 128 and the box from 80 up to 176.
    const float centre = 0.2f + 0.6f * (0.5f - 0.5f * std::cos(2.0f * 3.14159265f * phase));
    Layout l;
    l.horizonRow = static_cast<int>(kHorizon * height);
    const int halfBox = static_cast<int>(0.075f * width);
    l.boxLeft = static_cast<int>(centre * width) - halfBox;
    l.boxRight = static_cast<int>(centre * width) + halfBox;
    l.boxTop = static_cast<int>(0.30f * height);
    l.boxBottom = static_cast<int>(0.85f * height);
    // The extra column keeps the shadow from vanishing in very small pictures.
    l.shadowRight = l.boxRight + static_cast<int>(0.03f * width) + 1;
    l.holeX = 0.15f * width;
    l.holeY = 0.2f * height;
    l.holeRadius = 0.06f * height + 1.0f;
    return l;
}

bool inHole(const Layout& l, int x, int y) {
    const float dx = x - l.holeX;
    const float dy = y - l.holeY;
    return dx * dx + dy * dy < l.holeRadius * l.holeRadius;
}

// The columns of row y inside the hole: a few around its centre are tested, so that
// the circle is exactly the one inHole describes.
void holeColumns(const Layout& l, int width, int y, int& first, int& last) {
    // Starts one column wider than the circle on either side, and the loops then narrow it with
    // inHole. At 640 x 480 the search covers columns 65 to 126. Both ends are inclusive, and a row
    // that misses the hole ends with first > last, which callers must test.
    first = std::max(0, static_cast<int>(l.holeX - l.holeRadius) - 1);
    last = std::min(width - 1, static_cast<int>(l.holeX + l.holeRadius) + 1);
    while (first <= last && !inHole(l, first, y)) ++first;
    while (last >= first && !inHole(l, last, y)) --last;
}

// Rows are written as runs (the wall or floor, the hole, the shadow, the box), so a frame
// costs little more than filling its memory.
void render(int frame, int width, int height, std::uint16_t* depth, bool withReadingGaps) {
    const Layout l = layoutFor(frame, width, height);
    const int boxLeft = std::max(0, l.boxLeft), boxRight = std::min(width, l.boxRight);
    const int shadowLeft = std::max(0, l.boxRight), shadowRight = std::min(width, l.shadowRight);
    for (int y = 0; y < height; ++y) {
        std::uint16_t background = kWallDepth;
        if (y >= l.horizonRow) {
            // Runs from 0 at the horizon to just under 1 on the bottom row; y is below height
            // here, so the divisor is at least 1. With 480 rows the floor starts at row 264, and
            // row 479 gets a share of 215/216 and a depth of 1212.
            const float share = static_cast<float>(y - l.horizonRow) / static_cast<float>(height - l.horizonRow);
            background = static_cast<std::uint16_t>(kWallDepth - share * (kWallDepth - kNearFloorDepth));
        }
        std::uint16_t* row = depth + static_cast<long>(y) * width;
        std::fill(row, row + width, background);
        // A depth of 0 stands for no reading. The gaps end at the horizon, so the shadow does not
        // continue onto the floor although the box reaches down over it.
        if (withReadingGaps && y < l.horizonRow) {
            int first, last;
            holeColumns(l, width, y, first, last);
            if (first <= last) std::fill(row + first, row + last + 1, std::uint16_t{0});
            if (y >= l.boxTop && shadowLeft < shadowRight) std::fill(row + shadowLeft, row + shadowRight, std::uint16_t{0});
        }
        if (y >= l.boxTop && y < l.boxBottom && boxLeft < boxRight) std::fill(row + boxLeft, row + boxRight, kBoxDepth);
    }
}

}  // namespace

void renderDepth(int frame, int width, int height, std::uint16_t* depth) { render(frame, width, height, depth, true); }

void renderSurfaceDepth(int frame, int width, int height, std::uint16_t* depth) {
    render(frame, width, height, depth, false);
}

void renderColour(int frame, int width, int height, std::uint8_t* rgb) {
    const Layout l = layoutFor(frame, width, height);
    const int boxLeft = std::max(0, l.boxLeft), boxRight = std::min(width, l.boxRight);
    // Takes a half-open range whose length must be a multiple of 3 bytes; the reference to an
    // array of three makes a colour of another size fail to compile.
    const auto paint = [](std::uint8_t* from, std::uint8_t* to, const std::uint8_t (&colour)[3]) {
        for (std::uint8_t* px = from; px < to; px += 3) px[0] = colour[0], px[1] = colour[1], px[2] = colour[2];
    };
    static constexpr std::uint8_t kBox[3] = {200, 40, 40}, kHole[3] = {30, 30, 40}, kWall[3] = {180, 190, 210},
                                  kLightTile[3] = {160, 120, 80}, kDarkTile[3] = {130, 95, 60};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rgb + static_cast<long>(y) * width * 3;
        if (y < l.horizonRow) {
            // The shadow has no counterpart in the colour picture, where the wall simply continues
            // beside the box.
            paint(row, row + width * 3, kWall);
            int first, last;
            holeColumns(l, width, y, first, last);
            if (first <= last) paint(row + first * 3, row + (last + 1) * 3, kHole);
        } else {
            for (int x = 0; x < width; x += 16) {  // tiles of 16 pixels
                const bool light = ((x / 16) + (y / 16)) % 2 == 0;
                // The last tile is cut at the edge of the picture: at a width of 650, the one
                // starting at 640 is 10 pixels wide. Without that it would run on into the next
                // row.
                paint(row + x * 3, row + std::min(width, x + 16) * 3, light ? kLightTile : kDarkTile);
            }
        }
        if (y >= l.boxTop && y < l.boxBottom && boxLeft < boxRight) paint(row + boxLeft * 3, row + boxRight * 3, kBox);
    }
}

}  // namespace SyntheticScene
