#pragma once
// A frame set's streams as the messages a ROS depth camera driver publishes. Each is
// built only when its topic has a subscriber (CameraNode decides).
#include "CameraRig.h"
#include "CompressedImages.h"
#include "CloudView.h"
#include "ImageView.h"

#include <FrameSet.h>

#include <geometry_msgs/TransformStamped.h>
#include <sensor_msgs/CameraInfo.h>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <sensor_msgs/PointCloud2.h>

#include <string>
#include <vector>

namespace FrameMessages {

// 16UC1, millimetres (0: no reading); the pixels stay the frame's.
ImageView depthImage(const DepthFrame& depth, const std_msgs::Header& header);
// rgb8; the pixels stay the frame's.
ImageView colourImage(const ColourFrame& colour, const std_msgs::Header& header);
// plumb_bob without distortion; K and P from the intrinsics.
sensor_msgs::CameraInfo cameraInfo(const CameraIntrinsics& camera, const std_msgs::Header& header);
// An organised cloud (one point a depth pixel, NaN without a reading) of x y z float32 in
// metres, with a packed rgb float where `coloured` (registered depth and colour of its size).
CloudView points(const FrameSet& frames, bool coloured, const std_msgs::Header& header, PointCloud::Writer& writer);
// "rgb8; jpeg compressed bgr8" and a JPEG file, as image_transport's compressed plugin sends.
sensor_msgs::CompressedImage compressedColour(const ColourFrame& colour, const std_msgs::Header& header, int quality);
// "16UC1; compressedDepth png" or "... rvl": a 12-byte header and the depth in that codec,
// as image_transport's compressedDepth plugin sends, so its subscribers decode it.
sensor_msgs::CompressedImage compressedDepth(const DepthFrame& depth, const std_msgs::Header& header,
                                             CompressedImages::DepthCodec codec);

// The camera's frames and where it is mounted: the values both ROS programs send.
using FrameNames = CameraRig::FrameNames;
using Mount = CameraRig::Mount;
// The camera's own frames; with a `parentFrame`, camera_link placed in it at `mount` too.
std::vector<geometry_msgs::TransformStamped> staticTransforms(const FrameNames& names, double baselineMetres,
                                                              const ros::Time& stamp, const std::string& parentFrame = "",
                                                              const Mount& mount = Mount());

}  // namespace FrameMessages
