#include "SyntheticScene.h"

#include <cmath>

namespace SyntheticScene {
namespace {

constexpr float kHorizon = 0.55f;  // where the wall meets the floor, as a share of the height
constexpr std::uint16_t kNearFloorDepth = 1200;

struct Layout {
    int horizonRow, boxLeft, boxRight, boxTop, boxBottom, shadowRight;
    float holeX, holeY, holeRadius;
};

Layout layoutFor(int frame, int width, int height) {
    const float phase = static_cast<float>(frame % kLoopFrames) / kLoopFrames;
    const float centre = 0.2f + 0.6f * (0.5f - 0.5f * std::cos(2.0f * 3.14159265f * phase));
    Layout l;
    l.horizonRow = static_cast<int>(kHorizon * height);
    const int halfBox = static_cast<int>(0.075f * width);
    l.boxLeft = static_cast<int>(centre * width) - halfBox;
    l.boxRight = static_cast<int>(centre * width) + halfBox;
    l.boxTop = static_cast<int>(0.30f * height);
    l.boxBottom = static_cast<int>(0.85f * height);
    l.shadowRight = l.boxRight + static_cast<int>(0.03f * width) + 1;
    l.holeX = 0.15f * width;
    l.holeY = 0.2f * height;
    l.holeRadius = 0.06f * height + 1.0f;
    return l;
}

bool inBox(const Layout& l, int x, int y) { return x >= l.boxLeft && x < l.boxRight && y >= l.boxTop && y < l.boxBottom; }
bool inShadow(const Layout& l, int x, int y) {
    return x >= l.boxRight && x < l.shadowRight && y >= l.boxTop && y < l.horizonRow;
}
bool inHole(const Layout& l, int x, int y) {
    const float dx = x - l.holeX;
    const float dy = y - l.holeY;
    return dx * dx + dy * dy < l.holeRadius * l.holeRadius;
}

void render(int frame, int width, int height, std::uint16_t* depth, bool withReadingGaps) {
    const Layout l = layoutFor(frame, width, height);
    for (int y = 0; y < height; ++y) {
        std::uint16_t background = kWallDepth;
        if (y >= l.horizonRow) {
            const float share = static_cast<float>(y - l.horizonRow) / static_cast<float>(height - l.horizonRow);
            background = static_cast<std::uint16_t>(kWallDepth - share * (kWallDepth - kNearFloorDepth));
        }
        for (int x = 0; x < width; ++x) {
            std::uint16_t d = background;
            if (inBox(l, x, y)) {
                d = kBoxDepth;
            } else if (withReadingGaps && (inShadow(l, x, y) || (y < l.horizonRow && inHole(l, x, y)))) {
                d = 0;
            }
            depth[static_cast<long>(y) * width + x] = d;
        }
    }
}

}  // namespace

void renderDepth(int frame, int width, int height, std::uint16_t* depth) { render(frame, width, height, depth, true); }

void renderSurfaceDepth(int frame, int width, int height, std::uint16_t* depth) {
    render(frame, width, height, depth, false);
}

void renderColour(int frame, int width, int height, std::uint8_t* rgb) {
    const Layout l = layoutFor(frame, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t r, g, b;
            if (inBox(l, x, y)) {
                r = 200, g = 40, b = 40;
            } else if (y < l.horizonRow && inHole(l, x, y)) {
                r = 30, g = 30, b = 40;
            } else if (y < l.horizonRow) {
                r = 180, g = 190, b = 210;
            } else if (((x / 16) + (y / 16)) % 2 == 0) {
                r = 160, g = 120, b = 80;
            } else {
                r = 130, g = 95, b = 60;
            }
            std::uint8_t* px = rgb + (static_cast<long>(y) * width + x) * 3;
            px[0] = r, px[1] = g, px[2] = b;
        }
    }
}

}  // namespace SyntheticScene
