#include "FrameMessages.h"

#include "JpegEncoding.h"

#include <ofImage.h>

#include <sensor_msgs/image_encodings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>

namespace FrameMessages {

ImageView depthImage(const DepthFrame& depth, const std_msgs::Header& header) {
    ImageView image;
    image.header = header;
    image.width = static_cast<std::uint32_t>(depth.millimetres.getWidth());
    image.height = static_cast<std::uint32_t>(depth.millimetres.getHeight());
    image.encoding = sensor_msgs::image_encodings::TYPE_16UC1;
    image.is_bigendian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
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
    info.D.assign(std::begin(model.d), std::end(model.d));
    std::copy(std::begin(model.k), std::end(model.k), info.K.begin());
    std::copy(std::begin(model.r), std::end(model.r), info.R.begin());
    std::copy(std::begin(model.p), std::end(model.p), info.P.begin());
    return info;
}

namespace {
sensor_msgs::PointField field(const std::string& name, std::uint32_t offset) {
    sensor_msgs::PointField f;
    f.name = name;
    f.offset = offset;
    f.datatype = sensor_msgs::PointField::FLOAT32;
    f.count = 1;
    return f;
}
}  // namespace

sensor_msgs::PointCloud2 points(const FrameSet& frames, bool coloured, const std_msgs::Header& header) {
    sensor_msgs::PointCloud2 cloud;
    cloud.header = header;
    if (!frames.depth) return cloud;
    const DepthFrame& depth = *frames.depth;
    const int width = depth.millimetres.getWidth(), height = depth.millimetres.getHeight();
    CameraIntrinsics camera = depth.intrinsics;
    camera.width = width;
    camera.height = height;
    const std::uint8_t* rgb = coloured && frames.colour ? frames.colour->rgb.getPixels() : nullptr;
    cloud.width = static_cast<std::uint32_t>(width);
    cloud.height = static_cast<std::uint32_t>(height);
    cloud.fields = {field("x", 0), field("y", 4), field("z", 8)};
    if (rgb != nullptr) cloud.fields.push_back(field("rgb", 12));
    cloud.is_bigendian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    cloud.point_step = rgb != nullptr ? 16 : 12;
    cloud.row_step = cloud.point_step * cloud.width;
    cloud.is_dense = false;  // points without a reading are NaN
    cloud.data.resize(static_cast<std::size_t>(cloud.row_step) * cloud.height);
    // Straight into the message: no cloud of its own first. The point of pointAt(), with
    // its two divisions done once a column and once a row instead of at every pixel (a
    // Pi's double division takes tens of cycles).
    std::vector<double> across(static_cast<std::size_t>(width)), down(static_cast<std::size_t>(height));
    for (int column = 0; column < width; ++column) across[column] = (column - camera.cx) / camera.fx;
    for (int row = 0; row < height; ++row) down[row] = (row - camera.cy) / camera.fy;
    const bool known = camera.known();
    const float none = std::numeric_limits<float>::quiet_NaN();
    std::uint8_t* out = cloud.data.data();
    const std::uint16_t* millimetres = depth.millimetres.getPixels();
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column, ++millimetres, out += cloud.point_step) {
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

sensor_msgs::CompressedImage compressedColour(const ColourFrame& colour, const std_msgs::Header& header, int quality) {
    sensor_msgs::CompressedImage image;
    image.header = header;
    image.format = "rgb8; jpeg compressed bgr8";
    image.data = JpegEncoding::encode(colour.rgb.getPixels(), colour.rgb.getWidth(), colour.rgb.getHeight(), quality);
    return image;
}

sensor_msgs::CompressedImage compressedDepth(const DepthFrame& depth, const std_msgs::Header& header) {
    sensor_msgs::CompressedImage image;
    image.header = header;
    image.format = "16UC1; compressedDepth png";
    std::string png;
    if (!ofEncodePng(depth.millimetres, png)) return image;
    // The transport's header: a 32-bit compression format (0) and two float parameters,
    // which 16-bit depth does not use.
    const std::int32_t format = 0;
    const float parameters[2] = {0.0f, 0.0f};
    image.data.resize(12 + png.size());
    std::memcpy(image.data.data(), &format, 4);
    std::memcpy(image.data.data() + 4, parameters, 8);
    std::memcpy(image.data.data() + 12, png.data(), png.size());
    return image;
}

std::vector<geometry_msgs::TransformStamped> staticTransforms(const FrameNames& names, double baselineMetres,
                                                              const ros::Time& stamp, const std::string& parentFrame,
                                                              const Mount& mount) {
    std::vector<geometry_msgs::TransformStamped> all;
    for (const CameraRig::Placement& p : CameraRig::placements(names, baselineMetres, parentFrame, mount)) {
        geometry_msgs::TransformStamped t;
        t.header.stamp = stamp;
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
