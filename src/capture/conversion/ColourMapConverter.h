#pragma once
// Colour maps to 24-bit RGB: RGB24 is copied, 8-bit greyscale and YUV422 (UYVY) are
// converted; other formats, and maps whose data is shorter than their size says, are
// skipped with one error line until a good map arrives.
#include <ofPixels.h>

#include <XnCppWrapper.h>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

class ColourMapConverter {
public:
    enum class Result { Converted, UnsupportedFormat, ShortData };

    // Fills `rgb` with the map's XRes x YRes pixels, re-sizing it only when the size
    // differs. On a skipped map `rgb` is left as it was.
    Result convert(const xn::ImageMetaData& map, ofPixels_<unsigned char>& rgb);

    static void yuv422ToRgb(const XnUInt8* uyvy, int pixelCount, unsigned char* rgb);

private:
    void report(Result result, const xn::ImageMetaData& map);
    Result lastReported = Result::Converted;
    XnPixelFormat lastFormat = XN_PIXEL_FORMAT_RGB24;
};

}  // namespace depthview
