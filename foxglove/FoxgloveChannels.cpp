/*
 * Turns frame sets into CDR-encoded ROS 2 messages, one table row per channel. For each set,
 * encode() works out whether its depth and its colour are new since the last call, stamps them,
 * and builds only the messages the caller's predicate asks for. A channel's number is its row in
 * the table, which supplies both the advertised type and the descriptor used for encoding. The
 * static transforms are built by a separate call, and stamps from both follow the device origin
 * when one is set.
 */
#include "FoxgloveChannels.h"

#include <CdrEncoding.h>
#include <CompressedImages.h>
#include <PointCloud.h>
#include <Ros2Messages.h>
#include <TypeDescriptions.h>

namespace {

// The rows must stand in the order of the channel constants, since message() indexes by them. The
// assertion below checks only the number of rows: two swapped ones would still compile, and
// samples would be encoded with the wrong descriptor.
const struct {
    const char* topic;
    const char* type;
    const dds_topic_descriptor_t* descriptor;
} kChannels[] = {
    {"/camera/depth/image_raw", "sensor_msgs/msg/Image", &sensor_msgs_msg_dds__Image__desc},
    {"/camera/depth/camera_info", "sensor_msgs/msg/CameraInfo", &sensor_msgs_msg_dds__CameraInfo__desc},
    {"/camera/depth/image_raw/compressedDepth", "sensor_msgs/msg/CompressedImage", &sensor_msgs_msg_dds__CompressedImage__desc},
    {"/camera/depth/points", "sensor_msgs/msg/PointCloud2", &sensor_msgs_msg_dds__PointCloud2__desc},
    {"/camera/rgb/image_raw", "sensor_msgs/msg/Image", &sensor_msgs_msg_dds__Image__desc},
    {"/camera/rgb/camera_info", "sensor_msgs/msg/CameraInfo", &sensor_msgs_msg_dds__CameraInfo__desc},
    {"/camera/rgb/image_raw/compressed", "sensor_msgs/msg/CompressedImage", &sensor_msgs_msg_dds__CompressedImage__desc},
    {"/camera/depth_registered/image_raw", "sensor_msgs/msg/Image", &sensor_msgs_msg_dds__Image__desc},
    {"/camera/depth_registered/camera_info", "sensor_msgs/msg/CameraInfo", &sensor_msgs_msg_dds__CameraInfo__desc},
    {"/camera/depth_registered/image_raw/compressedDepth", "sensor_msgs/msg/CompressedImage",
     &sensor_msgs_msg_dds__CompressedImage__desc},
    {"/camera/depth_registered/points", "sensor_msgs/msg/PointCloud2", &sensor_msgs_msg_dds__PointCloud2__desc},
    {"/tf_static", "tf2_msgs/msg/TFMessage", &tf2_msgs_msg_dds__TFMessage__desc},
};
static_assert(sizeof kChannels / sizeof kChannels[0] == FoxgloveChannels::kCount, "a row per channel");

// The sample must be of the type that the channel's descriptor describes; the void pointer hides a
// mismatch from the compiler. Encoding happens before this returns, so callers can pass local
// structures.
std::shared_ptr<const FoxgloveMessage> message(int channel, std::int64_t stamp, const void* sample) {
    auto m = std::make_shared<FoxgloveMessage>();
    m->channel = channel;
    m->stampNanos = static_cast<std::uint64_t>(stamp);
    m->cdr = CdrEncoding::encode(sample, *kChannels[channel].descriptor);
    return m;
}

}  // namespace

// Built at the first call and shared from then on, so the reference stays valid. Each entry's id
// equals its index.
const std::vector<FoxgloveChannel>& FoxgloveChannels::all() {
    static const std::vector<FoxgloveChannel> channels = [] {
        std::vector<FoxgloveChannel> list;
        for (int id = 0; id < kCount; ++id) {
            list.push_back({id, kChannels[id].topic, kChannels[id].type, TypeDescriptions::ros2msg(kChannels[id].type)});
        }
        return list;
    }();
    return channels;
}

FoxgloveChannels::FoxgloveChannels(const std::string& framePrefix, int quality) : names(framePrefix), jpegQuality(quality) {}

// Returns depth messages first, then colour, and an empty list when nothing is new or wanted. It
// updates the remembered frames without a lock, so calls on one object must not overlap.
std::vector<std::shared_ptr<const FoxgloveMessage>> FoxgloveChannels::encode(const FrameSet& frames,
                                                                             const std::function<bool(int)>& wanted) {
    // One clock reading for the set: depth and colour of one moment keep their gap.
    const std::int64_t now = Ros2Messages::wallClockNanos();
    std::vector<std::shared_ptr<const FoxgloveMessage>> out;
    // A set can repeat one stream's frame while the other moves on; comparing with the last frame
    // keeps the repeated one from being sent twice.
    const bool newDepth = frames.depth && frames.depth != lastDepth;
    const bool newColour = frames.colour && frames.colour != lastColour;
    // Remembered even if no channel was wanted, so a frame passed over now is not sent later when
    // someone subscribes. A set without depth clears the memory too.
    lastDepth = frames.depth;
    lastColour = frames.colour;
    if (newDepth) {
        const DepthFrame& depth = *frames.depth;
        // Registered depth is seen from the colour camera, so it takes that camera's optical frame
        // and its own four channels. One depth frame therefore goes to one group of channels,
        // never both.
        const bool registered = depth.registered;
        const int width = depth.millimetres.getWidth(), height = depth.millimetres.getHeight();
        // Computed before any channel is asked about, so all messages of this frame carry one
        // stamp, which lets subscribers match image and camera info.
        const std::int64_t stamp = stampOf(depth.timestamp, now);
        const auto h = Ros2Messages::header(Ros2Messages::time(stamp), registered ? names.rgbOptical : names.depthOptical);
        const int image = registered ? kRegisteredImage : kDepthImage, info = registered ? kRegisteredInfo : kDepthInfo;
        const int packed = registered ? kRegisteredCompressed : kDepthCompressed, cloud = registered ? kRegisteredPoints : kDepthPoints;
        if (wanted(image)) {
            // Two bytes a pixel: a row of 640 is 1280 bytes.
            const auto m = Ros2Messages::image(h, width, height, "16UC1", 2, depth.millimetres.getPixels());
            out.push_back(message(image, stamp, &m));
        }
        if (wanted(info)) {
            const CameraRig::PinholeModel model = Ros2Messages::modelOf(depth.intrinsics, width, height);
            const auto m = Ros2Messages::cameraInfo(h, model);
            out.push_back(message(info, stamp, &m));
        }
        if (wanted(packed)) {
            // PNG: Foxglove's image panel and every ROS tool read it.
            const auto codec = CompressedImages::DepthCodec::Png;
            // Compressed only on demand, and kept in a local that outlives the encoding below.
            const std::vector<std::uint8_t> payload = CompressedImages::compressedDepth(depth, codec);
            const auto m = Ros2Messages::compressed(h, CompressedImages::depthFormat(codec), payload);
            out.push_back(message(packed, stamp, &m));
        }
        if (wanted(cloud)) {
            // Takes the whole set because the points can be coloured from its colour frame. New
            // colour alone sends no new cloud.
            const PointCloud::Cloud& points = clouds.build(frames, PointCloud::colourable(frames));
            // Declared out here so that it lives until message() has encoded the cloud.
            std::vector<sensor_msgs_msg_dds__PointField_> fields;
            const auto m = Ros2Messages::points(h, points, fields);
            out.push_back(message(cloud, stamp, &m));
        }
    }
    if (newColour) {
        const ColourFrame& colour = *frames.colour;
        const int width = colour.rgb.getWidth(), height = colour.rgb.getHeight();
        // Colour has its own device time but shares the clock reading with depth.
        const std::int64_t stamp = stampOf(colour.timestamp, now);
        const auto h = Ros2Messages::header(Ros2Messages::time(stamp), names.rgbOptical);
        if (wanted(kRgbImage)) {
            const auto m = Ros2Messages::image(h, width, height, "rgb8", 3, colour.rgb.getPixels());
            out.push_back(message(kRgbImage, stamp, &m));
        }
        if (wanted(kRgbInfo)) {
            const CameraRig::PinholeModel model = Ros2Messages::modelOf(colour.intrinsics, width, height);
            const auto m = Ros2Messages::cameraInfo(h, model);
            out.push_back(message(kRgbInfo, stamp, &m));
        }
        if (wanted(kRgbCompressed)) {
            const std::vector<std::uint8_t> payload = CompressedImages::colourJpeg(colour, jpegQuality);
            const auto m = Ros2Messages::compressed(h, CompressedImages::kColourFormat, payload);
            out.push_back(message(kRgbCompressed, stamp, &m));
        }
    }
    return out;
}

// With a device origin the stamp depends on the device time alone: origin 1000000000 ns and 2500
// µs give 1002500000, and the wall clock is ignored. Otherwise the clock member relates device
// time to the given reading.
std::int64_t FoxgloveChannels::stampOf(std::uint64_t deviceMicros, std::int64_t nowNanos) {
    if (deviceOrigin) return *deviceOrigin + static_cast<std::int64_t>(deviceMicros) * 1000;
    return clock.stamp(deviceMicros, nowNanos);
}

// With a device origin, the stamp is that of device time 0, so no frame is stamped earlier than
// the transforms it needs.
std::shared_ptr<const FoxgloveMessage> FoxgloveChannels::transforms(double baselineMetres) {
    const std::int64_t stamp = deviceOrigin ? *deviceOrigin : Ros2Messages::wallClockNanos();
    const std::vector<CameraRig::Placement> placed = CameraRig::placements(names, baselineMetres);
    std::vector<geometry_msgs_msg_dds__TransformStamped_> each;
    const auto m = Ros2Messages::transforms(placed, Ros2Messages::time(stamp), each);
    return message(kTransforms, stamp, &m);
}
