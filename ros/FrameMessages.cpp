#include "FrameMessages.h"

#include "JpegEncoding.h"

#include <ofImage.h>

#include <sensor_msgs/image_encodings.h>

#include <cmath>
#include <cstring>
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
    sensor_msgs::CameraInfo info;
    info.header = header;
    info.width = static_cast<std::uint32_t>(camera.width);
    info.height = static_cast<std::uint32_t>(camera.height);
    info.distortion_model = "plumb_bob";
    info.D.assign(5, 0.0);
    info.K = {camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1};
    info.R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    info.P = {camera.fx, 0, camera.cx, 0, 0, camera.fy, camera.cy, 0, 0, 0, 1, 0};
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

FrameNames::FrameNames(const std::string& prefix)
    : link(prefix + "_link"),
      depth(prefix + "_depth_frame"),
      depthOptical(prefix + "_depth_optical_frame"),
      rgb(prefix + "_rgb_frame"),
      rgbOptical(prefix + "_rgb_optical_frame") {}

namespace {
geometry_msgs::TransformStamped transform(const std::string& parent, const std::string& child, double y,
                                          bool optical, const ros::Time& stamp) {
    geometry_msgs::TransformStamped t;
    t.header.stamp = stamp;
    t.header.frame_id = parent;
    t.child_frame_id = child;
    t.transform.translation.y = y;
    // A camera body frame (x forward, y left, z up) to its optical frame (x right, y
    // down, z forward): roll -90 degrees, then yaw -90 degrees.
    t.transform.rotation.x = optical ? -0.5 : 0.0;
    t.transform.rotation.y = optical ? 0.5 : 0.0;
    t.transform.rotation.z = optical ? -0.5 : 0.0;
    t.transform.rotation.w = optical ? 0.5 : 1.0;
    return t;
}
}  // namespace

bool Mount::parse(const std::string& text, Mount& mount) {
    // Commas as well as spaces: a systemd unit splits an argument at its spaces.
    std::string spaced = text;
    for (char& c : spaced) {
        if (c == ',') c = ' ';
    }
    std::istringstream in(spaced);
    Mount read;
    if (!(in >> read.x >> read.y >> read.z >> read.yaw >> read.pitch >> read.roll)) return false;
    std::string rest;
    if (in >> rest) return false;
    for (double value : {read.x, read.y, read.z, read.yaw, read.pitch, read.roll}) {
        if (!std::isfinite(value)) return false;
    }
    mount = read;
    return true;
}

std::vector<geometry_msgs::TransformStamped> staticTransforms(const FrameNames& names, double baselineMetres,
                                                              const ros::Time& stamp, const std::string& parentFrame,
                                                              const Mount& mount) {
    std::vector<geometry_msgs::TransformStamped> all = {transform(names.link, names.depth, 0.0, false, stamp),
                                                        transform(names.depth, names.depthOptical, 0.0, true, stamp),
                                                        transform(names.link, names.rgb, -baselineMetres, false, stamp),
                                                        transform(names.rgb, names.rgbOptical, 0.0, true, stamp)};
    if (!parentFrame.empty()) {
        geometry_msgs::TransformStamped placed = transform(parentFrame, names.link, 0.0, false, stamp);
        placed.transform.translation.x = mount.x;
        placed.transform.translation.y = mount.y;
        placed.transform.translation.z = mount.z;
        // Yaw about z, then pitch about the new y, then roll about the new x.
        const double cy = std::cos(mount.yaw / 2), sy = std::sin(mount.yaw / 2);
        const double cp = std::cos(mount.pitch / 2), sp = std::sin(mount.pitch / 2);
        const double cr = std::cos(mount.roll / 2), sr = std::sin(mount.roll / 2);
        placed.transform.rotation.w = cr * cp * cy + sr * sp * sy;
        placed.transform.rotation.x = sr * cp * cy - cr * sp * sy;
        placed.transform.rotation.y = cr * sp * cy + sr * cp * sy;
        placed.transform.rotation.z = cr * cp * sy - sr * sp * cy;
        all.push_back(placed);
    }
    return all;
}

}  // namespace FrameMessages
