/*
 * Encodes raw pixels as PNG through libpng, to a file or into a string. Both ways meet in
 * encode(), which chooses the output by whether it was given a file, hands libpng a table of row
 * pointers and returns false on failure. The 8-bit RGBA overload only fills in the arguments of
 * the general one.
 */
#include "ofPngWriter.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace ofkit {

namespace {

void appendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Passed because libpng, given a null flush function, falls back on its own, which takes the I/O
// pointer for a FILE; here it is a string.
void flushNothing(png_structp) {}

// Encodes to a file (when `file` is set) or to `out`.
bool encode(FILE* file, std::string* out, const void* pixels, int width, int height, int colourType, int bitDepth,
            std::size_t rowBytes, bool bottomUp) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back to this setjmp() with a value other than 0. The
    // block is then skipped, ok is still false, and the structures are freed below.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        if (file != nullptr) {
            png_init_io(png, file);
        } else {
            png_set_write_fn(png, out, appendToString, flushNothing);
        }
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
                     colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_bytep> rows(static_cast<std::size_t>(height));
        const auto* bytes = static_cast<const unsigned char*>(pixels);
        for (int y = 0; y < height; ++y) {
            // With a height of 4 and bottomUp, output row 0 comes from source row 3 and output row
            // 3 from source row 0.
            const int source = bottomUp ? height - 1 - y : y;
            rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(bytes + static_cast<std::size_t>(source) * rowBytes);
        }
        png_set_rows(png, info, rows.data());
        // PNG keeps 16-bit samples big-endian.
        int transforms = PNG_TRANSFORM_IDENTITY;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (bitDepth == 16) transforms |= PNG_TRANSFORM_SWAP_ENDIAN;
#endif
        png_write_png(png, info, transforms, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

}  // namespace

bool ofWritePng(const std::string& path, const void* pixels, int width, int height, int colourType, int bitDepth,
                std::size_t rowBytes, bool bottomUp) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = encode(file, nullptr, pixels, width, height, colourType, bitDepth, rowBytes, bottomUp);
    // fclose() stands first so that the file is closed even when encoding failed. Its result
    // counts too, as buffered data may only fail to be written at this point, on a full disk for
    // example.
    return std::fclose(file) == 0 && ok;
}

bool ofEncodePng(std::string& out, const void* pixels, int width, int height, int colourType, int bitDepth,
                 std::size_t rowBytes) {
    // The encoder appends, so old contents must go first. After a failure the string may hold the
    // start of a PNG.
    out.clear();
    return encode(nullptr, &out, pixels, width, height, colourType, bitDepth, rowBytes, false);
}

bool ofWritePng(const std::string& path, const unsigned char* rgba, int width, int height, bool bottomUp) {
    return ofWritePng(path, rgba, width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, static_cast<std::size_t>(width) * 4,
                      bottomUp);
}

}  // namespace ofkit
