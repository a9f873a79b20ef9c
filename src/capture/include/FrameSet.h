#pragma once
// Frames as values: what the capture thread publishes, once per new frame, for programs
// that take frames rather than textures. A frame set is immutable and shared: a reader
// keeps it as long as it likes, and the capture thread never writes it again. Each stream
// is its own value, shared between the sets it belongs to until that stream brings its
// next frame; within one set every field of a stream (pixels, frame ID, timestamp) belongs
// to one frame.
#include "CameraIntrinsics.h"

#include "ofPixels.h"

#include <XnTypes.h>

#include <cstdint>
#include <memory>

namespace depthview {

struct DepthFrame {
    ofPixels_<unsigned short> millimetres;  // 0 where there is no reading
    ofPixels_<unsigned char> image;         // the grabber's colouring of it, RGBA
    XnUInt32 frameId = 0;                   // OpenNI's
    XnUInt64 timestamp = 0;                 // the device's, microseconds
    // The camera it is seen from, at the map's size; while registration is on the map is
    // the colour camera's view (registered), whose angles are the same.
    CameraIntrinsics intrinsics;
    bool registered = false;
};

struct ColourFrame {
    ofPixels_<unsigned char> rgb;
    XnUInt32 frameId = 0;
    XnUInt64 timestamp = 0;
    CameraIntrinsics intrinsics;
};

struct FrameSet {
    // Counts the sets published since start, from 1: a reader that had set n and now has
    // set n + k missed k - 1.
    std::uint64_t sequence = 0;
    // The newest frame of each live stream (null for a stream that is not live or has
    // sent nothing yet).
    std::shared_ptr<const DepthFrame> depth;
    std::shared_ptr<const ColourFrame> colour;
    // While a recording plays: the frame number of its depth (or, without depth, colour)
    // frame, counted from 1 as OpenNI's player counts; 0 on a live sensor.
    XnUInt32 playbackFrame = 0;
};

// The set's depth as an organised cloud in metres (see CameraIntrinsics.h); coloured when
// the depth is registered to a colour image of its size (hasColouredPoints). Empty
// without depth. PointCloudFile.h writes it to a file.
std::vector<MetricPoint> pointsInMetres(const FrameSet& frames);
bool hasColouredPoints(const FrameSet& frames);

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::DepthFrame;
using depthview::ColourFrame;
using depthview::FrameSet;
using depthview::pointsInMetres;
using depthview::hasColouredPoints;
#endif
