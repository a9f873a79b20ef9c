#pragma once
// A bar of controls for a touchscreen without a keyboard (a Pi's 7-inch screen): a tap, or
// a click, shows it along the window's bottom, and it goes away by itself a few seconds
// after the last touch. Its buttons do what keys do in the default view: the views, fit,
// pause, snapshot, record, help.
#include <string>
#include <vector>

class ControlBar {
public:
    struct Button {
        std::string label;
        int key;  // the key whose action it takes
    };
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
        bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    };
    static constexpr float kShownSeconds = 4.0f;

    static const std::vector<Button>& buttons();
    // Where button `index` is drawn in a window `windowHeight` high.
    static Box boxOf(std::size_t index, int windowHeight);

    // A press at (x, y) at time `now`: the key of the button under it where the bar shows,
    // 0 otherwise. Either way the bar shows from then on, for kShownSeconds.
    int press(int x, int y, int windowHeight, float now);
    bool shownAt(float now) const { return now < until; }
    float hidesAt() const { return until; }
    void draw(int windowHeight, float now) const;

private:
    float until = -1.0f;
};
