#pragma once
// Where the viewer's images go in the window, for the view chosen (v) and fit (z), and
// which image pixel lies under a window point: one value, made from the window's and the
// streams' sizes, used both to draw and to read the pointer, so the two always agree.
struct ViewLayout {
    enum class View { SideBySide, DepthOverColour, DepthAlone, ColourAlone };
    struct Stream {
        int width = 0, height = 0;
        bool live = false;
    };
    View view = View::SideBySide;
    bool fit = false;
    int windowWidth = 0, windowHeight = 0;
    Stream depth, colour;

    // Side by side: 1, or with fit the scale at which both images fill the window.
    float sideBySideScale() const;
    // Whether the images side by side at their own size reach beyond the window.
    bool sideBySideOverflows() const;
    // The views of one picture: the image (colour under depth over colour) filling the
    // window, keeping its aspect.
    float singleScale() const;
    // The scale the view draws its first image at.
    float scale() const;
    // The depth pixel the pointer reads at window point (x, y), in the coordinates the
    // readout takes (side by side: the images' own pixels, right of the depth image the
    // colour's); false where the view shows no depth there.
    bool pointerPixel(int x, int y, int& column, int& row) const;
};
