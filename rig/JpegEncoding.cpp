/*
 * Compresses RGB rows with libjpeg into a buffer that libjpeg allocates, then copies it to a
 * vector and frees it. Errors leave libjpeg by longjmp to the setjmp in encode(), which then
 * returns an empty vector.
 */
#include "JpegEncoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace JpegEncoding {

namespace {
// manager has to stay the first member: onError() casts the jpeg_error_mgr pointer back to the
// whole struct.
struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};
void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->back, 1); }
}  // namespace

std::vector<std::uint8_t> encode(const std::uint8_t* rgb, int width, int height, int quality) {
    jpeg_compress_struct info{};
    ErrorExit error{};
    info.err = jpeg_std_error(&error.manager);
    // libjpeg's own error_exit ends the process, so it is replaced before the first call that can
    // fail.
    error.manager.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.back) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are tightly packed: at width 640, row 2 starts at byte 2 * 640 * 3 = 3840.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

}  // namespace JpegEncoding
