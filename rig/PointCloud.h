#pragma once
// A frame set's depth as the organised cloud of sensor_msgs/PointCloud2, whatever carries
// it: one point a depth pixel, row by row, x y z float32 in metres in the optical frame
// (NaN without a reading), and a packed rgb float where coloured.
#include <FrameSet.h>

#include <cstdint>
#include <vector>

namespace PointCloud {

struct Field {
    const char* name;
    std::uint32_t offset;  // all FLOAT32 (PointField's 7), count 1
};

struct Cloud {
    std::uint32_t width = 0, height = 0;  // the depth image's; 0 x 0 without depth
    std::uint32_t pointStep = 12, rowStep = 0;
    std::vector<Field> fields;
    std::vector<std::uint8_t> data;  // rowStep x height bytes, in this machine's byte order
};

// PointField's FLOAT32.
constexpr std::uint8_t kFloat32 = 7;

// `coloured` only where the colour lies over the depth pixel for pixel (registered depth,
// colour of its size); colourable() says when.
Cloud build(const FrameSet& frames, bool coloured);
bool colourable(const FrameSet& frames);

}  // namespace PointCloud
