/*
 * Draws the colour picture of one virtual sensor and delivers it in the chosen pixel format. Each
 * frame is made as RGB, has red and blue exchanged for unit 2, is mirrored if asked, and is
 * converted last, so that the earlier steps handle one layout only. The format is shared between
 * the callers that set it and the rendering, under the base's mutex; render works from its own
 * copy of it.
 */
#include "VirtualImageGenerator.h"

#include "CameraRig.h"

#include <algorithm>
#include <cstring>

namespace VirtualSensor {
namespace {

// ITU-R BT.601 luma, full range: the greyscale format.
XnUInt8 luma(const XnUInt8* rgb) { return static_cast<XnUInt8>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8); }

XnUInt8 clampToByte(int value) { return static_cast<XnUInt8>(std::min(255, std::max(0, value))); }

// YUV422 as PrimeSense-family sensors send it: BT.601 in limited (studio) range, Y 16 to
// 235, U and V 16 to 240.
XnUInt8 studioLuma(const XnUInt8* rgb) {
    return clampToByte(16 + ((66 * rgb[0] + 129 * rgb[1] + 25 * rgb[2] + 128) >> 8));
}

// Packs two neighbouring pixels into four bytes: each keeps its own Y, and they share one U and
// one V taken from their average colour. Two white pixels give Y 16 + 219 = 235 and U = V = 128.
void toUyvy(const XnUInt8* first, const XnUInt8* second, XnUInt8* out) {
    const int r = (first[0] + second[0]) / 2, g = (first[1] + second[1]) / 2, b = (first[2] + second[2]) / 2;
    out[0] = clampToByte(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
    out[1] = studioLuma(first);
    out[2] = clampToByte(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
    out[3] = studioLuma(second);
}

}  // namespace

// Rendering has to end here, while rgb, scratch and this class's render still exist; by the time
// the base's destructor runs they are gone.
VirtualImageGenerator::~VirtualImageGenerator() { stopRendering(); }

XnUInt8* VirtualImageGenerator::GetImageMap() { return const_cast<XnUInt8*>(currentData()); }

XnBool VirtualImageGenerator::IsPixelFormatSupported(XnPixelFormat f) {
    return f == XN_PIXEL_FORMAT_RGB24 || f == XN_PIXEL_FORMAT_YUV422 || f == XN_PIXEL_FORMAT_GRAYSCALE_8_BIT;
}

XnStatus VirtualImageGenerator::SetPixelFormat(XnPixelFormat f) {
    if (!IsPixelFormatSupported(f)) return XN_STATUS_BAD_PARAM;
    {
        std::lock_guard<std::mutex> guard(mutex);
        format = f;
        discardPendingLocked();
    }
    // Raised after the lock is released: a handler that calls GetPixelFormat takes the same
    // non-recursive mutex and would otherwise deadlock.
    formatChanged.raise();
    return XN_STATUS_OK;
}

XnPixelFormat VirtualImageGenerator::GetPixelFormat() {
    std::lock_guard<std::mutex> guard(mutex);
    return format;
}

XnStatus VirtualImageGenerator::RegisterToPixelFormatChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) {
    return formatChanged.add(h, c, hc);
}
void VirtualImageGenerator::UnregisterFromPixelFormatChange(XnCallbackHandle hc) { formatChanged.remove(hc); }

std::size_t VirtualImageGenerator::frameBytes(const Settings& s) const {
    // The cast makes the whole product a size_t. 640 x 480 needs 921600 bytes in RGB24, 614400 in
    // YUV422 and 307200 in greyscale.
    return std::size_t(s.mode.nXRes) * s.mode.nYRes * xnGetBytesPerPixelForPixelFormat(format);
}

void VirtualImageGenerator::render(int frame, const Settings& s, std::vector<XnUInt8>& out) {
    const int w = static_cast<int>(s.mode.nXRes);
    const int h = static_cast<int>(s.mode.nYRes);
    XnPixelFormat f;
    {
        std::lock_guard<std::mutex> guard(mutex);
        f = format;
    }
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    // out was sized before this call, so drawing RGB into a buffer sized for greyscale would run
    // past its end.
    if (out.size() != pixels * xnGetBytesPerPixelForPixelFormat(f)) return;  // format changed meanwhile
    // RGB is made in place; the other formats from an RGB frame of the render thread's.
    XnUInt8* picture = out.data();
    if (f != XN_PIXEL_FORMAT_RGB24) {
        rgb.resize(pixels * 3);
        picture = rgb.data();
    }
    CameraRig::renderColourFromColourCamera(frame, w, h, picture, scratch);
    if (unit == 2) {
        for (std::size_t i = 0; i < pixels * 3; i += 3) std::swap(picture[i], picture[i + 2]);  // red for blue
    }
    // Whole pixels are exchanged from both ends inwards; with an odd width the middle one stays.
    // This must precede the YUV422 conversion, after which neighbours share their U and V.
    if (s.mirrored) {
        for (int y = 0; y < h; ++y) {
            XnUInt8* row = picture + static_cast<std::size_t>(y) * w * 3;
            for (XnUInt8 *left = row, *right = row + 3 * (w - 1); left < right; left += 3, right -= 3) {
                std::swap(left[0], right[0]);
                std::swap(left[1], right[1]);
                std::swap(left[2], right[2]);
            }
        }
    }
    switch (f) {
        case XN_PIXEL_FORMAT_GRAYSCALE_8_BIT:
            for (std::size_t i = 0; i < pixels; ++i) out[i] = luma(picture + 3 * i);
            break;
        case XN_PIXEL_FORMAT_YUV422:
            // A pair takes four bytes, hence the offset 2 * i: pixels 2 and 3 go to bytes 4 to 7.
            for (std::size_t i = 0; i + 1 < pixels; i += 2) toUyvy(picture + 3 * i, picture + 3 * i + 3, &out[2 * i]);
            break;
        default: break;
    }
}

}  // namespace VirtualSensor
