#pragma once
// The parts of SensorCapture whose types stay inside the library: the conversions and
// measures of the capture thread, and the watch on each live stream.
#include "SensorCapture.h"

#include "conversion/ColourMapConverter.h"
#include "core/LibraryPrivate.h"
#include "conversion/DepthColourMapper.h"
#include "conversion/DepthGreyConverter.h"
#include "core/StreamRate.h"
#include "core/StreamWatch.h"

struct DEPTHVIEW_PRIVATE SensorCapture::Converters {
    // Built from maxDepth at allocation; read by the capture thread only afterwards.
    depthview::DepthGreyConverter depthToGrey;
    // Capture thread only from here on.
    depthview::DepthColourMapper depthColourMapper;
    depthview::ColourMapConverter colourConverter;  // remembers the last colour problem, so it is logged once
    depthview::StreamRate depthRate, imageRate;
};

struct DEPTHVIEW_PRIVATE SensorCapture::Watches {
    depthview::StreamWatch depth, colour;
};
