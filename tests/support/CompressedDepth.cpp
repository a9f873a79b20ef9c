/*
 * Turns the payload of a compressed depth message back into 16-bit samples, and tells which
 * numbered test frame those samples are. The format string picks the path: a name ending in the
 * RVL suffix goes through the nibble reader, anything else through libpng. Both paths skip a
 * 12-byte header and answer input they cannot decode with an empty vector, so a caller tests for
 * emptiness.
 */
#include "CompressedDepth.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace CompressedDepth {

std::vector<std::uint16_t> decode(const std::uint8_t* payload, std::size_t size) {
    if (size <= 12) return {};
    struct Source {
        const std::uint8_t* at;
        std::size_t left;
    } source{payload + 12, size - 12};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint16_t> out;
    // A libpng error, the short read below included, jumps back here with a non-zero value; the
    // branch is then skipped, the structs are destroyed and the still empty vector is returned.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
            auto* s = static_cast<Source*>(png_get_io_ptr(p));
            if (length > s->left) png_error(p, "short");
            std::memcpy(data, s->at, length);
            s->at += length;
            s->left -= length;
        });
        // PNG stores 16-bit samples high byte first; the swap lets the rows be copied straight
        // into little-endian integers.
        png_read_png(png, info, PNG_TRANSFORM_SWAP_ENDIAN, nullptr);
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        if (png_get_bit_depth(png, info) == 16 && png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY) {
            png_bytepp rows = png_get_rows(png, info);
            out.resize(static_cast<std::size_t>(width) * height);
            for (png_uint_32 y = 0; y < height; ++y) std::memcpy(&out[y * width], rows[y], width * 2);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

namespace {

// Nibbles from the top of each little-endian 32-bit word.
class NibbleReader {
public:
    NibbleReader(const std::uint8_t* at, std::size_t size) : at(at), end(at + size) {}

    // Reads one variable-length number: three value bits a nibble, lowest group first, with the
    // nibble's top bit set while more follow. Nibbles 9 then 1 give 1 + (1 << 3) = 9. False when
    // the words run out or an eleventh nibble still asks for more.
    bool value(std::uint32_t& out) {
        out = 0;
        for (int shift = 0;; shift += 3) {
            if (shift > 30) return false;
            if (left == 0) {
                if (end - at < 4) return false;
                word = std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
                       std::uint32_t(at[3]) << 24;
                at += 4;
                left = 8;
            }
            const std::uint32_t nibble = word >> 28;
            word <<= 4;
            --left;
            out |= (nibble & 0x7u) << shift;
            if ((nibble & 0x8u) == 0) return true;
        }
    }
    bool allRead() const { return at == end; }

private:
    const std::uint8_t* at;
    const std::uint8_t* end;
    std::uint32_t word = 0;
    int left = 0;
};

}  // namespace

std::vector<std::uint16_t> decodeRvl(const std::uint8_t* payload, std::size_t size) {
    if (size < 20) return {};
    std::int32_t columns = 0, rows = 0;
    std::memcpy(&columns, payload + 12, 4);
    std::memcpy(&rows, payload + 16, 4);
    if (columns <= 0 || rows <= 0) return {};
    std::vector<std::uint16_t> out;
    const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    NibbleReader reader(payload + 20, size - 20);
    int previous = 0;
    while (out.size() < count) {
        std::uint32_t zeros = 0, nonZeros = 0;
        // Checking each run against the room left keeps a corrupt length from growing the vector
        // past the image. An image ending in zeros still needs its closing non-zero count, which
        // must then be 0.
        if (!reader.value(zeros) || zeros > count - out.size()) return {};
        out.insert(out.end(), zeros, 0);
        if (!reader.value(nonZeros) || nonZeros > count - out.size()) return {};
        for (std::uint32_t i = 0; i < nonZeros; ++i) {
            std::uint32_t coded = 0;
            if (!reader.value(coded)) return {};
            // Zig-zag: 2d for d >= 0, -2d - 1 below.
            const int half = static_cast<int>(coded >> 1);
            // Coded 4 gives +2 and coded 5 gives -3. The delta applies to the last non-zero
            // sample, even across a run of zeros.
            const int delta = (coded & 1u) != 0 ? -half - 1 : half;
            previous += delta;
            if (previous <= 0 || previous > 65535) return {};
            out.push_back(static_cast<std::uint16_t>(previous));
        }
    }
    // Only whole unread words count as left over; unused nibbles of the last word are not looked
    // at.
    if (!reader.allRead()) return {};
    return out;
}

std::vector<std::uint16_t> decode(const std::string& format, const std::uint8_t* payload, std::size_t size) {
    const std::string rvl = "compressedDepth rvl";
    if (format.size() >= rvl.size() && format.compare(format.size() - rvl.size(), rvl.size(), rvl) == 0) {
        return decodeRvl(payload, size);
    }
    return decode(payload, size);
}

int frameNumber(const std::vector<std::uint16_t>& depth) {
    if (depth.size() != 320u * 240u) return -1;
    // A first sample of 1030 gives 3. The division also lets 1034 through as 3, but the loop then
    // refuses it, as sample 0 must be exactly 1030.
    const int n = (depth[0] - 1000) / 10;
    for (std::size_t i = 0; i < depth.size(); ++i) {
        if (depth[i] != 1000 + 10 * n + (i % 320) % 7) return -1;
    }
    return n;
}

}  // namespace CompressedDepth
