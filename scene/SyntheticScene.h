#pragma once
// A small scene that reads at a glance: a back wall, a floor running toward the camera,
// a box moving left and right in front of the wall with a shadow (no reading) beside it,
// and a round hole without a reading in the wall. Depth in millimetres; the motion loops
// every `kLoopFrames` frames.
#include <cstdint>

namespace SyntheticScene {

constexpr int kLoopFrames = 90;
constexpr std::uint16_t kDeviceMaxDepth = 10000;
constexpr std::uint16_t kWallDepth = 4000;
constexpr std::uint16_t kBoxDepth = 2000;

// Fills width x height depth samples for the given frame.
void renderDepth(int frame, int width, int height, std::uint16_t* depth);
// The depth of the surface each pixel looks at, also where the sensor has no reading (the
// wall behind the hole and the shadow): what a second camera would see there.
void renderSurfaceDepth(int frame, int width, int height, std::uint16_t* depth);
// Fills width x height RGB pixels (3 bytes each) for the given frame.
void renderColour(int frame, int width, int height, std::uint8_t* rgb);

}  // namespace SyntheticScene
