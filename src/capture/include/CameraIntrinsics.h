#pragma once
// A stream's pinhole camera, and depth pixels as points in metres in the optical frame
// that ROS and OpenCV use: x to the right, y down, z forward. The focal lengths come from
// the field of view the sensor reports for its depth node (OpenNI gives no other); the
// colour camera of the sensors OpenNI drives has the same field of view, so its
// intrinsics are the same angles at its own size. The principal point is the image's
// centre.
#include <cstdint>
#include <vector>

namespace depthview {

struct CameraIntrinsics {
    int width = 0, height = 0;
    double fx = 0, fy = 0;  // focal lengths, pixels
    double cx = 0, cy = 0;  // principal point, pixels (the centre of pixel (0, 0) is 0, 0)
    bool known() const { return fx > 0 && fy > 0; }

    // From a field of view (radians, across the whole image); unknown for angles that are
    // not between 0 and pi.
    static CameraIntrinsics fromFieldOfView(int width, int height, double horizontal, double vertical);
};

struct MetricPoint {
    float x = 0, y = 0, z = 0;  // metres; all NaN where there is no reading
    std::uint8_t r = 0, g = 0, b = 0;
};

// The point seen at depth pixel (column, row), `millimetres` away (0: no reading, NaN).
MetricPoint pointAt(const CameraIntrinsics& camera, int column, int row, std::uint16_t millimetres);

// A whole depth map (width x height samples, row by row) as an organised cloud: one point
// a pixel, in the map's order. With `rgb` (width x height RGB pixels in the same view:
// depth registered to colour) each point takes its pixel's colour.
std::vector<MetricPoint> pointsInMetres(const CameraIntrinsics& camera, const std::uint16_t* millimetres,
                                        const std::uint8_t* rgb = nullptr);

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::CameraIntrinsics;
using depthview::MetricPoint;
using depthview::pointAt;
using depthview::pointsInMetres;
#endif
