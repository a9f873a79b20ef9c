/*
 * Lays out, draws and hit-tests a row of buttons that shows for a limited time after a press.
 * Drawing and pressing both take their rectangles from boxOf, so what is seen is what can be hit.
 */
#include "ControlBar.h"

#include <ofGraphics.h>

namespace {
constexpr int kHeight = 36, kGap = 10, kMargin = 10, kPadding = 12, kGlyph = 8;
}  // namespace

const std::vector<ControlBar::Button>& ControlBar::buttons() {
    static const std::vector<Button> all = {
        {"view", 'v'}, {"fit", 'z'}, {"pause", ' '}, {"snapshot", 's'}, {"record", 'c'}, {"help", 'h'},
    };
    return all;
}

ControlBar::Box ControlBar::boxOf(std::size_t index, int windowHeight) {
    Box box;
    box.x = kMargin;
    // Sums the widths and gaps of the buttons before this one: "view" is 2 * 12 + 8 * 4 = 56 wide,
    // so "fit" starts at 10 + 56 + 10 = 76.
    for (std::size_t i = 0; i < index && i < buttons().size(); ++i) {
        box.x += 2 * kPadding + kGlyph * static_cast<int>(buttons()[i].label.size()) + kGap;
    }
    box.y = windowHeight - kMargin - kHeight;
    box.width = index < buttons().size() ? 2 * kPadding + kGlyph * static_cast<int>(buttons()[index].label.size()) : 0;
    box.height = kHeight;
    return box;
}

int ControlBar::press(int x, int y, int windowHeight, float now) {
    int key = 0;
    // Tested before the time is renewed below: a press on a hidden bar only reveals it and cannot
    // trigger a button nobody saw.
    if (shownAt(now)) {
        for (std::size_t i = 0; i < buttons().size(); ++i) {
            if (boxOf(i, windowHeight).contains(x, y)) key = buttons()[i].key;
        }
    }
    until = now + kShownSeconds;
    return key;
}

void ControlBar::draw(int windowHeight, float now) const {
    if (!shownAt(now)) return;
    for (std::size_t i = 0; i < buttons().size(); ++i) {
        const Box box = boxOf(i, windowHeight);
        ofSetColor(0, 0, 0, 255);
        ofDrawRectangle(static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.width),
                        static_cast<float>(box.height));
        ofSetColor(255, 255, 255, 255);
        ofDrawBitmapString(buttons()[i].label, static_cast<float>(box.x + kPadding),
                           static_cast<float>(box.y + kHeight / 2 + 4));
    }
}
