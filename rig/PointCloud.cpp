/*
 * Turns a depth image into packed points with the pinhole model: the slope of a pixel's ray times
 * its depth gives x and y. shapeOf() settles the layout first, and write() relies on it for the
 * size of the buffer and for whether colour is read, so both must be given the same frame set.
 * Builder runs the two in that order over one reused buffer, while Writer keeps its ray and metre
 * tables between calls.
 */
#include "PointCloud.h"

#include <cstring>
#include <limits>

namespace PointCloud {

bool colourable(const FrameSet& frames) {
    return frames.depth && frames.colour && frames.depth->registered &&
           frames.colour->rgb.getWidth() == frames.depth->millimetres.getWidth() &&
           frames.colour->rgb.getHeight() == frames.depth->millimetres.getHeight();
}

Shape shapeOf(const FrameSet& frames, bool coloured) {
    Shape shape;
    // Without depth the default shape stays, with no fields and bytes() of 0, which write() takes
    // as nothing to do.
    if (!frames.depth) return shape;
    shape.width = static_cast<std::uint32_t>(frames.depth->millimetres.getWidth());
    shape.height = static_cast<std::uint32_t>(frames.depth->millimetres.getHeight());
    shape.coloured = coloured && colourable(frames);
    shape.fields = {Field{"x", 0}, Field{"y", 4}, Field{"z", 8}, Field{"rgb", 12}};
    shape.fieldCount = shape.coloured ? 4 : 3;
    // A 640 x 480 cloud has rows of 640 * 16 = 10240 bytes with colour and 7680 without.
    shape.pointStep = shape.coloured ? 16 : 12;
    shape.rowStep = shape.pointStep * shape.width;
    return shape;
}

void Writer::write(const FrameSet& frames, const Shape& shape, std::uint8_t* out) {
    if (!frames.depth || shape.bytes() == 0) return;
    const DepthFrame& depth = *frames.depth;
    const int width = static_cast<int>(shape.width), height = static_cast<int>(shape.height);
    // The calibrated camera counts where its size is that of this depth image; at another size its
    // focal lengths and centre would be in the wrong pixel units.
    CameraIntrinsics camera = chosen.known() && chosen.width == width && chosen.height == height ? chosen : depth.intrinsics;
    camera.width = width;
    camera.height = height;
    // The two divisions done once a column and once a row instead of at every pixel (a
    // Pi's double division takes tens of cycles), and only again when the camera changes.
    if (across.size() != static_cast<std::size_t>(width) || down.size() != static_cast<std::size_t>(height) ||
        rays.fx != camera.fx || rays.fy != camera.fy || rays.cx != camera.cx || rays.cy != camera.cy) {
        across.resize(static_cast<std::size_t>(width));
        down.resize(static_cast<std::size_t>(height));
        // With cx 320 and fx 500, column 420 gives 0.2; at a reading of 1500 mm, z is 1.5 and x is
        // 0.3.
        for (int column = 0; column < width; ++column) across[column] = (column - camera.cx) / camera.fx;
        for (int row = 0; row < height; ++row) down[row] = (row - camera.cy) / camera.fy;
        rays = camera;
    }
    const std::uint8_t* rgb = shape.coloured ? frames.colour->rgb.getPixels() : nullptr;
    const bool known = camera.known();
    const float none = std::numeric_limits<float>::quiet_NaN();
    // Metres for each millimetre value, looked up rather than divided at every pixel.
    if (metres.empty()) {
        // One entry for each value a 16-bit sample can take, so the lookup below needs no range
        // check.
        metres.resize(65536);
        for (std::size_t mm = 0; mm < metres.size(); ++mm) metres[mm] = static_cast<double>(mm) / 1000.0;
    }
    const std::uint16_t* millimetres = depth.millimetres.getPixels();
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column, ++millimetres, out += shape.pointStep) {
            float xyz[3] = {none, none, none};
            // A zero sample, or a camera that is not known, leaves all three coordinates NaN; the
            // point is still written, so the cloud keeps its rows and columns.
            if (*millimetres != 0 && known) {
                const double z = metres[*millimetres];
                xyz[0] = static_cast<float>(across[column] * z);
                xyz[1] = static_cast<float>(down[row] * z);
                xyz[2] = static_cast<float>(z);
            }
            std::memcpy(out, xyz, sizeof xyz);
            if (rgb != nullptr) {
                // PCL's packed colour: 0x00RRGGBB in the bits of a float.
                const std::uint8_t* c = rgb + 3 * (static_cast<std::size_t>(row) * width + column);
                // Red 255, green 128 and blue 0 pack to 0x00FF8000.
                const std::uint32_t packed = (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2];
                std::memcpy(out + 12, &packed, 4);
            }
        }
    }
}

const Cloud& Builder::build(const FrameSet& frames, bool coloured) {
    cloud.shape = shapeOf(frames, coloured);
    cloud.data.resize(cloud.shape.bytes());  // the same size as the last frame's: no work
    writer.write(frames, cloud.shape, cloud.data.data());
    return cloud;
}

}  // namespace PointCloud
