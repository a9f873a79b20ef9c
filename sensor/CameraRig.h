#pragma once
// The virtual sensor's two cameras, as on the sensors it stands in for: the colour camera
// sits a 25 mm baseline to the right of the depth camera, parallel to it, with the same
// field of view. A point at depth Z appears f * B / Z pixels further left in the colour
// camera than in the depth camera (f the focal length in pixels), so near things shift
// more than far ones.
#include <cstdint>
#include <vector>

namespace VirtualSensor {
namespace CameraRig {

constexpr double kBaselineMillimetres = 25.0;
// The horizontal and vertical fields of view, about 58 by 45 degrees.
constexpr double kHorizontalFieldOfView = 1.0144686707507438;
constexpr double kVerticalFieldOfView = 0.78980943449644714;

double focalPixels(int width);
// How many pixels a point at `depth` millimetres moves from one camera's image to the other's.
double disparity(int width, std::uint16_t depth);

// What rendering the colour camera's view works in, kept by a caller that renders frame
// after frame so that a frame allocates nothing.
struct ColourScratch {
    std::vector<std::uint8_t> seenByDepthCamera;
    std::vector<std::uint16_t> surface, nearest;
};

// The scene's colour as the colour camera sees it: width x height RGB pixels.
void renderColourFromColourCamera(int frame, int width, int height, std::uint8_t* rgb, ColourScratch& scratch);
void renderColourFromColourCamera(int frame, int width, int height, std::uint8_t* rgb);
// A depth map of the depth camera carried into the colour camera's view, pixel by pixel
// from each pixel's own depth (the nearest wins where two land together); where the
// colour camera sees what the depth camera could not, there is no reading (0).
void reprojectIntoColourCamera(const std::uint16_t* depth, int width, int height, std::uint16_t* out);

}  // namespace CameraRig
}  // namespace VirtualSensor
