/*
 * Streams depth samples through libpng row by row, with write callbacks that put the encoded bytes
 * straight at the end of the caller's vector. Libpng reports errors by longjmp, so the writing
 * sits behind one setjmp, and a failure there goes through the same cleanup as success before the
 * vector is cut back.
 */
#include "DepthPng.h"

#include <png.h>

#include <csetjmp>

namespace DepthPng {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The vector given to png_set_write_fn() comes back here as the io pointer.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

}  // namespace

bool append(const std::uint16_t* samples, int width, int height, std::vector<std::uint8_t>& out) {
    const std::size_t before = out.size();
    // Level 1 compresses depth to about half; reserving that spares most regrowth.
    out.reserve(before + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 1024);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // A libpng error further down returns here with a non-zero value, which skips the block and
    // leaves ok false.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, appendBytes, flushNothing);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16,
                     PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_write_info(png, info);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        png_set_swap(png);  // PNG keeps 16-bit samples big-endian
#endif
        for (int y = 0; y < height; ++y) {
            png_write_row(png, reinterpret_cast<png_const_bytep>(samples + static_cast<std::size_t>(y) * width));
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Drops whatever part of the PNG was appended before the error.
    if (!ok) out.resize(before);
    return ok;
}

}  // namespace DepthPng
