#pragma once
// The payloads of sensor_msgs/CompressedImage as image_transport's plugins send them, so
// their subscribers (republish, rviz, image_view, Foxglove) decode them as they would a
// ROS driver's.
#include <FrameSet.h>

#include <cstdint>
#include <string>
#include <vector>

namespace CompressedImages {

// "rgb8; jpeg compressed bgr8" and a JPEG file (the compressed plugin's format).
extern const char* const kColourFormat;
// Empty when the encoder fails.
std::vector<std::uint8_t> colourJpeg(const ColourFrame& colour, int quality);

// compressedDepth, as the plugin's 12-byte header (a 32-bit format, 0, and two float
// parameters 16-bit depth does not use) and then the millimetres in one of its codecs:
//   Png  "16UC1; compressedDepth png": a 16-bit greyscale PNG (DepthPng.h), read by every
//        compressedDepth subscriber;
//   Rvl  "16UC1; compressedDepth rvl": the columns and rows as two little-endian int32,
//        then the RVL stream (RvlEncoding.h); ROS 1 Noetic's and ROS 2's plugin read it.
enum class DepthCodec { Png, Rvl };
// "png" or "rvl"; false for any other name.
bool parseDepthCodec(const std::string& name, DepthCodec& codec);
const char* depthFormat(DepthCodec codec);
// Empty when the encoder fails.
std::vector<std::uint8_t> compressedDepth(const DepthFrame& depth, DepthCodec codec);

}  // namespace CompressedImages
