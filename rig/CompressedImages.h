#pragma once
// The payloads of sensor_msgs/CompressedImage as image_transport's plugins send them, so
// their subscribers (republish, rviz, image_view, Foxglove) decode them as they would a
// ROS driver's.
#include <FrameSet.h>

#include <cstdint>
#include <vector>

namespace CompressedImages {

// "rgb8; jpeg compressed bgr8" and a JPEG file (the compressed plugin's format).
extern const char* const kColourFormat;
// Empty when the encoder fails.
std::vector<std::uint8_t> colourJpeg(const ColourFrame& colour, int quality);

// "16UC1; compressedDepth png": the compressedDepth plugin's 12-byte header (a 32-bit
// format, 0, and two float parameters 16-bit depth does not use) and a 16-bit greyscale
// PNG of the millimetres.
extern const char* const kDepthFormat;
// Empty when the encoder fails.
std::vector<std::uint8_t> depthPng(const DepthFrame& depth);

}  // namespace CompressedImages
