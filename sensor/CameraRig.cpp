#include "CameraRig.h"

#include "SyntheticScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace VirtualSensor {
namespace CameraRig {

double focalPixels(int width) { return (width / 2.0) / std::tan(kHorizontalFieldOfView / 2.0); }

double disparity(int width, std::uint16_t depth) {
    return depth == 0 ? 0.0 : focalPixels(width) * kBaselineMillimetres / static_cast<double>(depth);
}

namespace {

// std::lround (halves away from zero) without a call into libm for every pixel. The
// difference from the truncated value is exact for these magnitudes.
int roundedToNearest(double value) {
    int whole = static_cast<int>(value);
    const double rest = value - whole;
    if (rest >= 0.5) ++whole;
    if (rest <= -0.5) --whole;
    return whole;
}

// Where depth camera pixels land in the colour camera's row. Depth comes in long runs of
// one value, so the disparity is worked out again only where it changes.
class ColourColumns {
public:
    explicit ColourColumns(int width) : focal(focalPixels(width)) {}
    int of(int x, std::uint16_t depth) {
        if (depth != lastDepth) {
            lastDepth = depth;
            lastDisparity = depth == 0 ? 0.0 : focal * kBaselineMillimetres / static_cast<double>(depth);
        }
        return roundedToNearest(static_cast<double>(x) - lastDisparity);
    }

private:
    double focal;
    std::uint16_t lastDepth = 0;
    double lastDisparity = 0.0;
};

}  // namespace

void renderColourFromColourCamera(int frame, int width, int height, std::uint8_t* rgb) {
    ColourScratch scratch;
    renderColourFromColourCamera(frame, width, height, rgb, scratch);
}

void renderColourFromColourCamera(int frame, int width, int height, std::uint8_t* rgb, ColourScratch& scratch) {
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t>& seenByDepthCamera = scratch.seenByDepthCamera;
    std::vector<std::uint16_t>& surface = scratch.surface;
    std::vector<std::uint16_t>& nearest = scratch.nearest;
    seenByDepthCamera.resize(pixels * 3);
    surface.resize(pixels);
    nearest.resize(static_cast<std::size_t>(width));
    std::fill(rgb, rgb + pixels * 3, 0);  // what no pixel reaches stays black, frame after frame
    SyntheticScene::renderColour(frame, width, height, seenByDepthCamera.data());
    SyntheticScene::renderSurfaceDepth(frame, width, height, surface.data());
    constexpr std::uint16_t kNone = std::numeric_limits<std::uint16_t>::max();
    ColourColumns colourColumn(width);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * width;
        std::fill(nearest.begin(), nearest.end(), kNone);
        // A run of one depth moves as a whole, by the shift of its first pixel.
        for (int x = 0; x < width;) {
            const std::uint16_t z = surface[row + x];
            int end = x + 1;
            while (end < width && surface[row + end] == z) ++end;
            const int shift = colourColumn.of(x, z) - x;
            for (int from = std::max(x, -shift), to = std::min(end, width - shift); from < to; ++from) {
                const int u = from + shift;
                if (z >= nearest[u]) continue;
                nearest[u] = z;
                std::memcpy(&rgb[(row + u) * 3], &seenByDepthCamera[(row + from) * 3], 3);
            }
            x = end;
        }
        // What only the colour camera sees (beside an edge, or where a surface stretches)
        // is the farther of the two surfaces next to it.
        for (int u = 0; u < width; ++u) {
            if (nearest[u] != kNone) continue;
            int left = u - 1, right = u + 1;
            while (left >= 0 && nearest[left] == kNone) --left;
            while (right < width && nearest[right] == kNone) ++right;
            int from = right < width ? right : left;
            if (left >= 0 && right < width && nearest[left] > nearest[right]) from = left;
            if (from < 0) continue;
            for (int c = 0; c < 3; ++c) rgb[(row + u) * 3 + c] = rgb[(row + from) * 3 + c];
        }
    }
}

void reprojectIntoColourCamera(const std::uint16_t* depth, int width, int height, std::uint16_t* out) {
    ColourColumns colourColumn(width);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * width;
        std::fill(out + row, out + row + width, 0);
        for (int x = 0; x < width; ++x) {
            const std::uint16_t z = depth[row + x];
            if (z == 0) continue;
            const int u = colourColumn.of(x, z);
            if (u < 0 || u >= width) continue;
            if (out[row + u] == 0 || z < out[row + u]) out[row + u] = z;
        }
    }
}

}  // namespace CameraRig
}  // namespace VirtualSensor
