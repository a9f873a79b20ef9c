/*
 * Fills ROS 2 message structs from frames, camera models, clouds, placements and status readings.
 * Numbers are copied in, while strings and sequences are pointed at the caller's memory. Where a
 * message needs an array of structs that does not exist yet, the caller passes in the storage and
 * the builder fills it, so that it is still there after the return. That storage must not be
 * resized or destroyed until the message has been written.
 */
#include "Ros2Messages.h"

#include <chrono>
#include <cstring>

namespace Ros2Messages {

namespace {
// A sequence over elements that stay their owner's.
template <class Sequence, class Element>
void pointAt(Sequence& sequence, const Element* elements, std::size_t count) {
    // Sequence lengths are 32-bit, so `count` must fit in one.
    sequence._length = sequence._maximum = static_cast<std::uint32_t>(count);
    sequence._buffer = const_cast<Element*>(elements);
    sequence._release = false;
}
}  // namespace

builtin_interfaces_msg_dds__Time_ time(std::int64_t nanos) {
    builtin_interfaces_msg_dds__Time_ stamp;
    // 1,500,000,000 ns gives sec 1 and nanosec 500,000,000. `nanos` must not be negative: the
    // remainder would be negative too and wrap in the unsigned field.
    stamp.sec = static_cast<std::int32_t>(nanos / 1000000000);
    stamp.nanosec = static_cast<std::uint32_t>(nanos % 1000000000);
    return stamp;
}

std::int64_t wallClockNanos() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
}

std_msgs_msg_dds__Header_ header(const builtin_interfaces_msg_dds__Time_& stamp, const std::string& frame) {
    std_msgs_msg_dds__Header_ h;
    h.stamp = stamp;
    // Keeps only the pointer, so `frame` must be a string that outlives the header; a temporary
    // would leave it dangling.
    h.frame_id = const_cast<char*>(frame.c_str());
    return h;
}

sensor_msgs_msg_dds__Image_ image(const std_msgs_msg_dds__Header_& h, unsigned width, unsigned height, const char* encoding,
                                  unsigned bytesPerPixel, const void* pixels) {
    // Not zeroed, so each field has to be assigned below.
    sensor_msgs_msg_dds__Image_ m;
    m.header = h;
    m.width = width;
    m.height = height;
    m.encoding = const_cast<char*>(encoding);
    m.is_bigendian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    // Rows are taken as tightly packed: 640 pixels of 2 bytes give a step of 1280, and 480 such
    // rows 614,400 bytes.
    m.step = width * bytesPerPixel;
    pointAt(m.data, static_cast<const std::uint8_t*>(pixels), static_cast<std::size_t>(m.step) * height);
    return m;
}

CameraRig::PinholeModel modelOf(CameraIntrinsics camera, int width, int height) {
    // `camera` is a copy, so the caller's intrinsics keep their size while the model is made for
    // the size of the image actually sent.
    camera.width = width;
    camera.height = height;
    return CameraRig::pinholeModel(camera);
}

sensor_msgs_msg_dds__CameraInfo_ cameraInfo(const std_msgs_msg_dds__Header_& h, const CameraRig::PinholeModel& model) {
    // Zeroed, unlike the other messages, because binning and the region of interest are not set
    // here.
    sensor_msgs_msg_dds__CameraInfo_ m{};
    m.header = h;
    m.width = model.width;
    m.height = model.height;
    m.distortion_model = const_cast<char*>(model.distortionModel);
    // The coefficients stay in `model`, which must outlive the message; the three matrices below
    // are copied into it.
    pointAt(m.d, model.d, 5);
    std::memcpy(m.k, model.k, sizeof m.k);
    std::memcpy(m.r, model.r, sizeof m.r);
    std::memcpy(m.p, model.p, sizeof m.p);
    return m;
}

sensor_msgs_msg_dds__CompressedImage_ compressed(const std_msgs_msg_dds__Header_& h, const char* format,
                                                 const std::vector<std::uint8_t>& payload) {
    sensor_msgs_msg_dds__CompressedImage_ m;
    m.header = h;
    m.format = const_cast<char*>(format);
    pointAt(m.data, payload.data(), payload.size());
    return m;
}

sensor_msgs_msg_dds__PointCloud2_ points(const std_msgs_msg_dds__Header_& h, const PointCloud::Cloud& cloud,
                                         std::vector<sensor_msgs_msg_dds__PointField_>& fields) {
    const PointCloud::Shape& shape = cloud.shape;
    // Sized before any pointer is taken, as a later resize could move the elements.
    fields.resize(shape.fieldCount);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i].name = const_cast<char*>(shape.fields[i].name);
        fields[i].offset = shape.fields[i].offset;
        fields[i].datatype = PointCloud::kFloat32;
        fields[i].count = 1;
    }
    sensor_msgs_msg_dds__PointCloud2_ m;
    m.header = h;
    m.width = shape.width;
    m.height = shape.height;
    pointAt(m.fields, fields.data(), fields.size());
    m.is_bigendian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    m.point_step = shape.pointStep;
    m.row_step = shape.rowStep;
    pointAt(m.data, cloud.data.data(), cloud.data.size());
    m.is_dense = false;  // points without a reading are NaN
    return m;
}

tf2_msgs_msg_dds__TFMessage_ transforms(const std::vector<CameraRig::Placement>& placed,
                                        const builtin_interfaces_msg_dds__Time_& stamp,
                                        std::vector<geometry_msgs_msg_dds__TransformStamped_>& each) {
    each.resize(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Must be a reference: the frame names below point into this placement's strings, and a
        // copy would be gone at the end of each pass.
        const CameraRig::Placement& p = placed[i];
        each[i].header = header(stamp, p.parent);
        each[i].child_frame_id = const_cast<char*>(p.child.c_str());
        each[i].transform.translation = {p.x, p.y, p.z};
        // Filled by position, with w last.
        each[i].transform.rotation = {p.qx, p.qy, p.qz, p.qw};
    }
    tf2_msgs_msg_dds__TFMessage_ message;
    pointAt(message.transforms, each.data(), each.size());
    return message;
}

diagnostic_msgs_msg_dds__DiagnosticArray_ diagnostics(const CameraStatus::Reading& reading,
                                                      const builtin_interfaces_msg_dds__Time_& stamp, StatusParts& parts) {
    // Stored in `parts` first because the keys and values below point at these strings; changing
    // `pairs` afterwards would break them.
    parts.pairs = CameraStatus::values(reading);
    parts.values.resize(parts.pairs.size());
    for (std::size_t i = 0; i < parts.pairs.size(); ++i) {
        parts.values[i].key = const_cast<char*>(parts.pairs[i].first.c_str());
        parts.values[i].value = const_cast<char*>(parts.pairs[i].second.c_str());
    }
    // Clears what an earlier use of the same `parts` may have left.
    parts.status = {};
    parts.status.level = CameraStatus::level(reading);
    parts.status.name = const_cast<char*>(reading.name.c_str());
    parts.status.message = const_cast<char*>(CameraStatus::message(reading));
    parts.status.hardware_id = const_cast<char*>(reading.hardwareId.c_str());
    pointAt(parts.status.values, parts.values.data(), parts.values.size());
    // Static, because a local string would be destroyed on return while the message still pointed
    // at it.
    static const std::string kNoFrame;  // (the header points at it)
    diagnostic_msgs_msg_dds__DiagnosticArray_ message;
    message.header = header(stamp, kNoFrame);
    // Points into `parts` itself, so copying or moving `parts` does not carry the message along:
    // the original must stay in place.
    pointAt(message.status, &parts.status, 1);
    return message;
}

}  // namespace Ros2Messages
