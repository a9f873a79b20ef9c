/*
 * Works out the drawing scale for the chosen view and maps a window point back to a depth pixel
 * with that same scale. Side by side the two widths add up; the other views fit one image to the
 * window. It holds only sizes and choices, so each answer follows from the fields as they stand.
 */
#include "ViewLayout.h"

#include <algorithm>

float ViewLayout::sideBySideScale() const {
    if (!fit) return 1.0f;
    const int across = depth.width + (colour.live ? colour.width : 0);
    const int down = std::max(depth.height, colour.live ? colour.height : 0);
    if (across <= 0 || down <= 0) return 1.0f;
    // The smaller ratio keeps both directions inside: two live 640x480 images in a 1920x960 window
    // give min(1920/1280, 960/480) = 1.5.
    return std::min(static_cast<float>(windowWidth) / across, static_cast<float>(windowHeight) / down);
}

bool ViewLayout::sideBySideOverflows() const {
    const int across = depth.width + (colour.live ? colour.width : 0);
    const int down = std::max(depth.height, colour.live ? colour.height : 0);
    return across > windowWidth || down > windowHeight;
}

float ViewLayout::singleScale() const {
    const bool depthImage = view == View::DepthAlone;
    const int width = depthImage ? depth.width : colour.width, height = depthImage ? depth.height : colour.height;
    // Alone or laid over each other, the images fill the window.
    if (width <= 0 || height <= 0) return 1.0f;
    return std::min(static_cast<float>(windowWidth) / width, static_cast<float>(windowHeight) / height);
}

float ViewLayout::scale() const { return view == View::SideBySide ? sideBySideScale() : singleScale(); }

bool ViewLayout::pointerPixel(int x, int y, int& column, int& row) const {
    switch (view) {
        case View::ColourAlone: return false;
        case View::DepthAlone:
        case View::SideBySide: {
            const float s = scale();
            column = static_cast<int>(x / s);
            row = static_cast<int>(y / s);
            return true;
        }
        case View::DepthOverColour: {
            // The colour image's pixel under the point, and the depth laid over it there.
            const float s = singleScale();
            const int cx = static_cast<int>(x / s), cy = static_cast<int>(y / s);
            // Points right of or below the image have no depth. This also stops a colour size of 0
            // before the divisions below.
            if (cx >= colour.width || cy >= colour.height) return false;
            // Multiplying first keeps the integer division exact enough: with colour 1280 and
            // depth 640 wide, cx 641 gives 410240 / 1280 = 320.
            column = cx * depth.width / colour.width;
            row = cy * depth.height / colour.height;
            return true;
        }
    }
    return false;
}
