/*
 * Turns an embedded PSF1 console font into glyph bitmaps and draws text with them as textured
 * triangles. The font is parsed once, on first use, into a table indexed by Latin-1 code, which
 * both glyphRows and the atlas read. The atlas, an alpha texture, is built by the first draw that
 * has text and kept until forgetTexture clears its name; the next such draw then uploads it again.
 * Drawing needs a current GL context, reading glyph rows does not.
 */
#include "ofBitmapFont.h"
#include "ofGLRenderer.h"

#include <GLES2/gl2.h>

#include <array>
#include <cstddef>
#include <vector>

namespace ofkit {

// The console font file's bytes, embedded by the build.
extern const unsigned char ofConsoleFontData[];
extern const std::size_t ofConsoleFontSize;

namespace ofBitmapFont {
namespace {

constexpr int kAtlasColumns = 16;
constexpr int kAtlasWidth = 128;   // 16 cells of 8
constexpr int kAtlasHeight = 256;  // 16 rows of 14 = 224, rounded up to a power of two

struct Font {
    // Glyph rows for each Latin-1 character.
    std::array<std::array<unsigned char, kCellHeight>, 256> glyphs{};
    // 0 means not built yet; glGenTextures never hands out that name.
    GLuint atlas = 0;
};

// Reads a PSF1 font: a 4-byte header, 256 or 512 glyphs of one byte a row, then
// (when the header says so) a table of UCS-2 code points for each glyph.
Font parse() {
    // The glyphs start zeroed, so each early return below gives blank characters instead of a
    // failure.
    Font font;
    const unsigned char* data = ofConsoleFontData;
    const std::size_t size = ofConsoleFontSize;
    // The size test comes first, so the header bytes are read only when they exist.
    if (size < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != kCellHeight) return font;
    const int glyphCount = (data[2] & 0x01) ? 512 : 256;
    const bool hasTable = (data[2] & 0x02) != 0;
    const std::size_t glyphBytes = static_cast<std::size_t>(glyphCount) * kCellHeight;
    // 256 glyphs of 14 rows need 3584 bytes, 512 need 7168; past this check assign cannot read
    // beyond the data.
    if (size < 4 + glyphBytes) return font;
    const unsigned char* glyphData = data + 4;

    auto assign = [&](unsigned codePoint, int glyph) {
        // Code points beyond Latin-1 are dropped. When two glyphs claim the same one, the later
        // glyph wins.
        if (codePoint < 256) {
            for (int row = 0; row < kCellHeight; ++row) font.glyphs[codePoint][row] = glyphData[glyph * kCellHeight + row];
        }
    };
    if (!hasTable) {
        for (int glyph = 0; glyph < 256; ++glyph) assign(static_cast<unsigned>(glyph), glyph);
        return font;
    }
    std::size_t at = 4 + glyphBytes;
    for (int glyph = 0; glyph < glyphCount && at + 1 < size; ++glyph) {
        bool inSequence = false;
        while (at + 1 < size) {
            // Little-endian: the bytes 0x41 0x00 give 0x0041, 'A'.
            unsigned value = data[at] | (data[at + 1] << 8);
            at += 2;
            if (value == 0xFFFF) break;
            // Set before the assign test, so neither the marker nor anything after it is assigned,
            // up to the 0xFFFF that ends this glyph's list.
            if (value == 0xFFFE) inSequence = true;  // combining sequences are not used here
            if (!inSequence) assign(value, glyph);
        }
    }
    return font;
}

Font& font() {
    static Font f = parse();
    return f;
}

GLuint atlasTexture() {
    Font& f = font();
    if (f.atlas != 0) return f.atlas;
    std::vector<unsigned char> alpha(static_cast<std::size_t>(kAtlasWidth) * kAtlasHeight, 0);
    for (int c = 0; c < 256; ++c) {
        // 'A' is 65: column 1, row 4, so its cell starts at pixel (8, 56).
        const int left = (c % kAtlasColumns) * kCellWidth;
        const int top = (c / kAtlasColumns) * kCellHeight;
        for (int row = 0; row < kCellHeight; ++row) {
            for (int column = 0; column < kCellWidth; ++column) {
                bool on = (f.glyphs[c][row] >> (7 - column)) & 1;
                alpha[static_cast<std::size_t>(top + row) * kAtlasWidth + left + column] = on ? 255 : 0;
            }
        }
    }
    glGenTextures(1, &f.atlas);
    glBindTexture(GL_TEXTURE_2D, f.atlas);
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kAtlasWidth, kAtlasHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    return f.atlas;
}

}  // namespace

const unsigned char* glyphRows(unsigned char character) { return font().glyphs[character].data(); }

// Clears the name without deleting the texture, which went with its context.
void forgetTexture() { font().atlas = 0; }

void draw(const std::string& text, float x, float y) {
    if (text.empty()) return;
    std::vector<GLfloat> positions;
    std::vector<GLfloat> texCoords;
    positions.reserve(text.size() * 12);
    texCoords.reserve(text.size() * 12);
    // With y = 20 the cell spans 9 to 23.
    const float top = y - kAscent;
    const float bottom = top + kCellHeight;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte above 127 would otherwise become a huge index.
        const unsigned c = static_cast<unsigned char>(text[i]);
        const float left = x + static_cast<float>(i * kCellWidth);
        const float right = left + kCellWidth;
        const float s0 = static_cast<float>((c % kAtlasColumns) * kCellWidth) / kAtlasWidth;
        const float t0 = static_cast<float>((c / kAtlasColumns) * kCellHeight) / kAtlasHeight;
        const float s1 = s0 + static_cast<float>(kCellWidth) / kAtlasWidth;
        const float t1 = t0 + static_cast<float>(kCellHeight) / kAtlasHeight;
        // Two triangles, six corners; uv must list its corners in the same order.
        const GLfloat quad[] = {left, top, right, top, left, bottom, right, top, right, bottom, left, bottom};
        const GLfloat uv[] = {s0, t0, s1, t0, s0, t1, s1, t0, s1, t1, s0, t1};
        positions.insert(positions.end(), quad, quad + 12);
        texCoords.insert(texCoords.end(), uv, uv + 12);
    }
    ofVertexArrays quads;
    quads.primitive = GL_TRIANGLES;
    quads.count = static_cast<int>(positions.size() / 2);
    // The arrays are only borrowed, so both vectors must outlive the draw call below.
    quads.positions = positions.data();
    quads.texCoords = texCoords.data();
    quads.texture = atlasTexture();
    quads.alphaTexture = true;
    ofCurrentRenderer().draw(quads);
}

}  // namespace ofBitmapFont

}  // namespace ofkit
