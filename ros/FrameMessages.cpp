/*
 * Maps captured frames, intrinsics and mount values onto ROS message fields; the geometry comes
 * from CameraRig and the encoded bytes from CompressedImages. The raw image and cloud functions
 * return views that only point into the frames, so those frames must outlive the publish call. The
 * other functions return messages that own their contents. No state is kept here between calls;
 * what a cloud needs from one frame to the next lives in the caller's writer.
 */
#include "FrameMessages.h"

#include <CompressedImages.h>
#include <PointCloud.h>

#include <sensor_msgs/image_encodings.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace FrameMessages {

ImageView depthImage(const DepthFrame& depth, const std_msgs::Header& header) {
    ImageView image;
    image.header = header;
    image.width = static_cast<std::uint32_t>(depth.millimetres.getWidth());
    image.height = static_cast<std::uint32_t>(depth.millimetres.getHeight());
    image.encoding = sensor_msgs::image_encodings::TYPE_16UC1;
    image.is_bigendian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    // Two bytes a pixel without row padding: a 640 x 480 frame has a step of 1280 and a size of
    // 614400, which is step x height as ImageView requires.
    image.step = image.width * 2;
    image.data = reinterpret_cast<const std::uint8_t*>(depth.millimetres.getPixels());
    image.size = static_cast<std::uint32_t>(depth.millimetres.size() * 2);
    return image;
}

ImageView colourImage(const ColourFrame& colour, const std_msgs::Header& header) {
    ImageView image;
    image.header = header;
    image.width = static_cast<std::uint32_t>(colour.rgb.getWidth());
    image.height = static_cast<std::uint32_t>(colour.rgb.getHeight());
    image.encoding = sensor_msgs::image_encodings::RGB8;
    image.step = image.width * 3;
    image.data = colour.rgb.getPixels();
    // size() already counts the three channels, so it is not multiplied as the depth's is: 640 x
    // 480 gives 921600 bytes, 480 rows of 1920.
    image.size = static_cast<std::uint32_t>(colour.rgb.size());
    return image;
}

sensor_msgs::CameraInfo cameraInfo(const CameraIntrinsics& camera, const std_msgs::Header& header) {
    const CameraRig::PinholeModel model = CameraRig::pinholeModel(camera);
    sensor_msgs::CameraInfo info;
    info.header = header;
    info.width = model.width;
    info.height = model.height;
    info.distortion_model = model.distortionModel;
    // D is a variable-length array in the message and takes its length from the model; K, R and P
    // are fixed at 9, 9 and 12 values, so the model's arrays must not be longer.
    info.D.assign(std::begin(model.d), std::end(model.d));
    std::copy(std::begin(model.k), std::end(model.k), info.K.begin());
    std::copy(std::begin(model.r), std::end(model.r), info.R.begin());
    std::copy(std::begin(model.p), std::end(model.p), info.P.begin());
    return info;
}

CloudView points(const FrameSet& frames, bool coloured, const std_msgs::Header& header, PointCloud::Writer& writer) {
    CloudView cloud;
    cloud.header = header;
    // Only the layout is worked out here. The serializer sizes its buffer from this shape and has
    // the writer fill it during publish, so both pointers below must still be valid then.
    cloud.shape = PointCloud::shapeOf(frames, coloured);
    cloud.frames = &frames;
    cloud.writer = &writer;
    return cloud;
}

sensor_msgs::CompressedImage compressedColour(const ColourFrame& colour, const std_msgs::Header& header, int quality) {
    sensor_msgs::CompressedImage image;
    image.header = header;
    image.format = CompressedImages::kColourFormat;
    image.data = CompressedImages::colourJpeg(colour, quality);
    return image;
}

sensor_msgs::CompressedImage compressedDepth(const DepthFrame& depth, const std_msgs::Header& header,
                                             CompressedImages::DepthCodec codec) {
    sensor_msgs::CompressedImage image;
    image.header = header;
    // The format string tells a subscriber how to decode the data, so both must come from the same
    // codec.
    image.format = CompressedImages::depthFormat(codec);
    image.data = CompressedImages::compressedDepth(depth, codec);
    return image;
}

std::vector<geometry_msgs::TransformStamped> staticTransforms(const FrameNames& names, double baselineMetres,
                                                              const ros::Time& stamp, const std::string& parentFrame,
                                                              const Mount& mount) {
    std::vector<geometry_msgs::TransformStamped> all;
    for (const CameraRig::Placement& p : CameraRig::placements(names, baselineMetres, parentFrame, mount)) {
        geometry_msgs::TransformStamped t;
        t.header.stamp = stamp;
        // The header names the parent and the transform gives the child's pose in it; swapping the
        // two would invert the tree.
        t.header.frame_id = p.parent;
        t.child_frame_id = p.child;
        t.transform.translation.x = p.x;
        t.transform.translation.y = p.y;
        t.transform.translation.z = p.z;
        t.transform.rotation.x = p.qx;
        t.transform.rotation.y = p.qy;
        t.transform.rotation.z = p.qz;
        t.transform.rotation.w = p.qw;
        all.push_back(t);
    }
    return all;
}

}  // namespace FrameMessages
