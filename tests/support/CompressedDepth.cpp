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
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
            auto* s = static_cast<Source*>(png_get_io_ptr(p));
            if (length > s->left) png_error(p, "short");
            std::memcpy(data, s->at, length);
            s->at += length;
            s->left -= length;
        });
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

int frameNumber(const std::vector<std::uint16_t>& depth) {
    if (depth.size() != 320u * 240u) return -1;
    const int n = (depth[0] - 1000) / 10;
    for (std::size_t i = 0; i < depth.size(); ++i) {
        if (depth[i] != 1000 + 10 * n + (i % 320) % 7) return -1;
    }
    return n;
}

}  // namespace CompressedDepth
