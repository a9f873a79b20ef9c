#pragma once
// A frame set's depth as the organised cloud of sensor_msgs/PointCloud2, whatever carries
// it: one point a depth pixel, row by row, x y z float32 in metres in the optical frame
// (NaN without a reading), and a packed rgb float where coloured. A VGA cloud is 3.7 MB:
// the writer and builder keep what they need across frames, so that in steady state a
// frame allocates nothing (a fresh block that size each frame is mapped, faulted in,
// zeroed and unmapped again, which cost more than computing the points).
#include <FrameSet.h>

#include <array>
#include <cstdint>
#include <vector>

namespace PointCloud {

struct Field {
    const char* name;
    std::uint32_t offset;  // all FLOAT32 (PointField's 7), count 1
};

// PointField's FLOAT32.
constexpr std::uint8_t kFloat32 = 7;

struct Shape {
    std::uint32_t width = 0, height = 0;  // the depth image's; 0 x 0 without depth
    std::uint32_t pointStep = 12, rowStep = 0;
    std::array<Field, 4> fields{};
    std::size_t fieldCount = 0;
    bool coloured = false;
    std::size_t bytes() const { return static_cast<std::size_t>(rowStep) * height; }
};

// `coloured` only where the colour lies over the depth pixel for pixel (registered depth,
// colour of its size); colourable() says when.
bool colourable(const FrameSet& frames);
Shape shapeOf(const FrameSet& frames, bool coloured);

// Writes the points of a set into memory given to it (a message's own buffer), keeping
// each column's and row's ray from one frame to the next.
class Writer {
public:
    // shape.bytes() bytes at `out`; `shape` is shapeOf(frames, ...).
    void write(const FrameSet& frames, const Shape& shape, std::uint8_t* out);
    // A calibrated camera to take instead of the depth's own (its field of view) for
    // depth maps of its size; an unknown one (the default) takes the depth's.
    void useCamera(const CameraIntrinsics& calibrated) { chosen = calibrated; }

private:
    CameraIntrinsics chosen;
    std::vector<double> across, down;  // (column - cx) / fx, (row - cy) / fy
    std::vector<double> metres;        // millimetres / 1000 for every sample value
    CameraIntrinsics rays;             // what they were computed for
};

struct Cloud {
    Shape shape;
    std::vector<std::uint8_t> data;  // shape.bytes(), in this machine's byte order
};

// A cloud in buffers kept from one frame to the next.
class Builder {
public:
    // Valid until the next call.
    const Cloud& build(const FrameSet& frames, bool coloured);

private:
    Writer writer;
    Cloud cloud;
};

}  // namespace PointCloud
