#include "PointCloud.h"

#include <cstring>
#include <limits>

namespace PointCloud {

bool colourable(const FrameSet& frames) {
    return frames.depth && frames.colour && frames.depth->registered &&
           frames.colour->rgb.getWidth() == frames.depth->millimetres.getWidth() &&
           frames.colour->rgb.getHeight() == frames.depth->millimetres.getHeight();
}

Cloud build(const FrameSet& frames, bool coloured) {
    Cloud cloud;
    if (!frames.depth) return cloud;
    const DepthFrame& depth = *frames.depth;
    const int width = depth.millimetres.getWidth(), height = depth.millimetres.getHeight();
    CameraIntrinsics camera = depth.intrinsics;
    camera.width = width;
    camera.height = height;
    const std::uint8_t* rgb = coloured && colourable(frames) ? frames.colour->rgb.getPixels() : nullptr;
    cloud.width = static_cast<std::uint32_t>(width);
    cloud.height = static_cast<std::uint32_t>(height);
    cloud.fields = {{"x", 0}, {"y", 4}, {"z", 8}};
    if (rgb != nullptr) cloud.fields.push_back({"rgb", 12});
    cloud.pointStep = rgb != nullptr ? 16 : 12;
    cloud.rowStep = cloud.pointStep * cloud.width;
    cloud.data.resize(static_cast<std::size_t>(cloud.rowStep) * cloud.height);
    // The two divisions done once a column and once a row instead of at every pixel (a
    // Pi's double division takes tens of cycles).
    std::vector<double> across(static_cast<std::size_t>(width)), down(static_cast<std::size_t>(height));
    for (int column = 0; column < width; ++column) across[column] = (column - camera.cx) / camera.fx;
    for (int row = 0; row < height; ++row) down[row] = (row - camera.cy) / camera.fy;
    const bool known = camera.known();
    const float none = std::numeric_limits<float>::quiet_NaN();
    std::uint8_t* out = cloud.data.data();
    const std::uint16_t* millimetres = depth.millimetres.getPixels();
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column, ++millimetres, out += cloud.pointStep) {
            float xyz[3] = {none, none, none};
            if (*millimetres != 0 && known) {
                const double z = *millimetres / 1000.0;
                xyz[0] = static_cast<float>(across[column] * z);
                xyz[1] = static_cast<float>(down[row] * z);
                xyz[2] = static_cast<float>(z);
            }
            std::memcpy(out, xyz, sizeof xyz);
            if (rgb != nullptr) {
                // PCL's packed colour: 0x00RRGGBB in the bits of a float.
                const std::uint8_t* c = rgb + 3 * (static_cast<std::size_t>(row) * width + column);
                const std::uint32_t packed = (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2];
                std::memcpy(out + 12, &packed, 4);
            }
        }
    }
    return cloud;
}

}  // namespace PointCloud
