#pragma once
// Kit-internal: the 8 x 14 bitmap font, taken at build time from a Debian console font.
#include <string>
#include "ofPrivate.h"

namespace ofkit OF_KIT_PRIVATE {

namespace ofBitmapFont {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;
// Rows of a cell above the baseline; the cell reaches from y - 11 to y + 3.
constexpr int kAscent = 11;

// The glyph's rows, one byte each, leftmost pixel in the top bit; a blank glyph for
// characters the font lacks.
const unsigned char* glyphRows(unsigned char character);
// Draws the text in the current colour, baseline at y.
void draw(const std::string& text, float x, float y);
// The GL context went away: the atlas is rebuilt in the next one.
void forgetTexture();

}  // namespace ofBitmapFont

}  // namespace ofkit
