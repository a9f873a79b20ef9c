/*
 * Turns a colour map into packed 24-bit RGB. convert checks that a frame has come, that its format
 * is readable and that its data is long enough, all before it touches rgb; then it copies, repeats
 * grey or goes through yuv422ToRgb. lastReported and lastFormat carry over between calls, so a run
 * of like failures logs one line.
 */
#include "conversion/ColourMapConverter.h"

#include <ofLog.h>

#include <algorithm>

namespace depthview {

namespace {

unsigned char clampToByte(int value) { return static_cast<unsigned char>(std::min(255, std::max(0, value))); }

// ITU-R BT.601 in limited (studio) range, Y 16 to 235 and U, V 16 to 240, as
// PrimeSense-family sensors send YUV422; 8.8 fixed point.
void yuvToRgb(int y, int u, int v, unsigned char* rgb) {
    const int c = 298 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    // The + 128 rounds the 8.8 value before the shift. With U and V at 128, Y 235 gives 298 * 219
    // + 128 = 65390, which shifts to 255; Y 255 gives 278, which the clamp brings back to 255.
    rgb[0] = clampToByte((c + 409 * e + 128) >> 8);
    rgb[1] = clampToByte((c - 100 * d - 208 * e + 128) >> 8);
    rgb[2] = clampToByte((c + 516 * d + 128) >> 8);
}

const char* formatName(XnPixelFormat format) {
    switch (format) {
        case XN_PIXEL_FORMAT_RGB24: return "RGB24";
        case XN_PIXEL_FORMAT_YUV422: return "YUV422";
        case XN_PIXEL_FORMAT_GRAYSCALE_8_BIT: return "8-bit greyscale";
        case XN_PIXEL_FORMAT_GRAYSCALE_16_BIT: return "16-bit greyscale";
        case XN_PIXEL_FORMAT_MJPEG: return "MJPEG";
    }
    return "unknown";
}

}  // namespace

void ColourMapConverter::yuv422ToRgb(const XnUInt8* uyvy, int pixelCount, unsigned char* rgb) {
    // Four bytes U, Y0, V, Y1 make two pixels that share one U and V.
    for (int i = 0; i + 1 < pixelCount; i += 2, uyvy += 4, rgb += 6) {
        yuvToRgb(uyvy[1], uyvy[0], uyvy[2], rgb);
        yuvToRgb(uyvy[3], uyvy[0], uyvy[2], rgb + 3);
    }
    // An odd last pixel takes the first Y of one more group, and its V is that group's third byte.
    if (pixelCount % 2 == 1) yuvToRgb(uyvy[1], uyvy[0], uyvy[2], rgb);
}

ColourMapConverter::Result ColourMapConverter::convert(const xn::ImageMetaData& map, ofPixels_<unsigned char>& rgb) {
    const int w = static_cast<int>(map.XRes());
    const int h = static_cast<int>(map.YRes());
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    const XnPixelFormat format = map.PixelFormat();
    const XnUInt8* data = map.Data();
    if (map.FrameID() == 0 || map.DataSize() == 0) return Result::ShortData;  // no frame delivered yet

    std::size_t bytesPerPixel = 0;
    switch (format) {
        case XN_PIXEL_FORMAT_RGB24: bytesPerPixel = 3; break;
        case XN_PIXEL_FORMAT_YUV422: bytesPerPixel = 2; break;
        case XN_PIXEL_FORMAT_GRAYSCALE_8_BIT: bytesPerPixel = 1; break;
        default: report(Result::UnsupportedFormat, map); return Result::UnsupportedFormat;
    }
    // An odd YUV422 count is rounded up to a whole group: 3 pixels need 8 bytes, not 6, since the
    // last one reads beyond the sixth.
    const std::size_t needed = format == XN_PIXEL_FORMAT_YUV422 ? (pixels + 1) / 2 * 4 : pixels * bytesPerPixel;
    if (data == nullptr || map.DataSize() < needed || pixels == 0) {
        report(Result::ShortData, map);
        return Result::ShortData;
    }

    if (format == XN_PIXEL_FORMAT_RGB24) {
        rgb.setFromPixels(data, w, h, OF_IMAGE_COLOR);
    } else {
        rgb.allocate(w, h, OF_IMAGE_COLOR);
        unsigned char* out = rgb.getPixels();
        if (format == XN_PIXEL_FORMAT_YUV422) {
            yuv422ToRgb(data, static_cast<int>(pixels), out);
        } else {
            for (std::size_t i = 0; i < pixels; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = data[i];
        }
    }
    // A good map resets this, so the same failure coming later is logged again.
    lastReported = Result::Converted;
    return Result::Converted;
}

void ColourMapConverter::report(Result result, const xn::ImageMetaData& map) {
    if (result == lastReported && map.PixelFormat() == lastFormat) return;
    lastReported = result;
    lastFormat = map.PixelFormat();
    if (result == Result::UnsupportedFormat) {
        ofLogError("OpenNIGrabber") << "colour maps in " << formatName(map.PixelFormat())
                                    << " format cannot be shown; skipping colour until the format changes";
    } else {
        ofLogError("OpenNIGrabber") << "a " << map.XRes() << " x " << map.YRes() << " colour map came with only "
                                    << map.DataSize() << " bytes of data; skipping such maps";
    }
}

}  // namespace depthview
