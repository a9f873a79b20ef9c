/*
 * Pinhole camera geometry: focal lengths and centre from the fields of view, and from those a 3D
 * point in metres for a pixel's depth. pointsInMetres() applies pointAt() to a whole map, keeping
 * one point per pixel in row order.
 */
#include "CameraIntrinsics.h"

#include <cmath>
#include <limits>

CameraIntrinsics CameraIntrinsics::fromFieldOfView(int width, int height, double horizontal, double vertical) {
    CameraIntrinsics camera;
    camera.width = width;
    camera.height = height;
    const double pi = std::acos(-1.0);
    // Negated comparisons also reject NaN angles. The size is already set, but the focal lengths
    // and centre keep their defaults.
    if (width < 1 || height < 1 || !(horizontal > 0 && horizontal < pi) || !(vertical > 0 && vertical < pi)) return camera;
    // Half the width over the tangent of half the angle: 640 pixels across 90 degrees give 320.
    camera.fx = (width / 2.0) / std::tan(horizontal / 2.0);
    camera.fy = (height / 2.0) / std::tan(vertical / 2.0);
    // Pixel centres lie on whole numbers, so 640 columns have their middle at 319.5.
    camera.cx = (width - 1) / 2.0;
    camera.cy = (height - 1) / 2.0;
    return camera;
}

MetricPoint depthview::pointAt(const CameraIntrinsics& camera, int column, int row, std::uint16_t millimetres) {
    MetricPoint point;
    if (millimetres == 0 || !camera.known()) {
        // NaN marks a pixel without a usable point, keeping its place in the array.
        point.x = point.y = point.z = std::numeric_limits<float>::quiet_NaN();
        return point;
    }
    const double z = millimetres / 1000.0;
    point.x = static_cast<float>((column - camera.cx) * z / camera.fx);
    point.y = static_cast<float>((row - camera.cy) * z / camera.fy);
    point.z = static_cast<float>(z);
    return point;
}

std::vector<MetricPoint> depthview::pointsInMetres(const CameraIntrinsics& camera, const std::uint16_t* millimetres,
                                        const std::uint8_t* rgb) {
    std::vector<MetricPoint> points(static_cast<std::size_t>(camera.width) * static_cast<std::size_t>(camera.height));
    if (millimetres == nullptr) return {};
    std::size_t i = 0;
    for (int row = 0; row < camera.height; ++row) {
        // The index runs on across rows, so both inputs must be packed without padding.
        for (int column = 0; column < camera.width; ++column, ++i) {
            points[i] = pointAt(camera, column, row, millimetres[i]);
            if (rgb != nullptr) {
                points[i].r = rgb[3 * i];
                points[i].g = rgb[3 * i + 1];
                points[i].b = rgb[3 * i + 2];
            }
        }
    }
    return points;
}
