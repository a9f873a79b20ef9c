#pragma once
// The channels the Foxglove server advertises, one per ROS 2 topic of the depth camera
// (the same names and types as depthview_ros2's), each with its ROS 2 schema ("ros2msg")
// and "cdr" encoding so Foxglove decodes them itself; and a frame set's new streams as
// those channels' messages, each serialised once, only for the channels `wanted` says.
#include <CameraRig.h>
#include <FrameSet.h>
#include <PointCloud.h>
#include <StampClock.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FoxgloveChannel {
    int id = 0;
    std::string topic;       // "/camera/depth/image_raw"
    std::string schemaName;  // "sensor_msgs/msg/Image"
    std::string schema;      // its ros2msg text
};

// One channel's message: its CDR bytes and its stamp (nanoseconds since the epoch).
struct FoxgloveMessage {
    int channel = 0;
    std::uint64_t stampNanos = 0;
    std::vector<std::uint8_t> cdr;
};

class FoxgloveChannels {
public:
    enum Id : int {
        kDepthImage, kDepthInfo, kDepthCompressed, kDepthPoints,
        kRgbImage, kRgbInfo, kRgbCompressed,
        kRegisteredImage, kRegisteredInfo, kRegisteredCompressed, kRegisteredPoints,
        kTransforms, kCount
    };
    static const std::vector<FoxgloveChannel>& all();

    explicit FoxgloveChannels(const std::string& framePrefix = "camera", int jpegQuality = 80);
    // The new depth and colour of `frames` (those not encoded before) as messages of the
    // channels `wanted(id)` is true for.
    std::vector<std::shared_ptr<const FoxgloveMessage>> encode(const FrameSet& frames, const std::function<bool(int)>& wanted);
    // The static transforms, for the /tf_static channel (sent to each subscriber once).
    std::shared_ptr<const FoxgloveMessage> transforms(double baselineMetres);
    // Stamps from here on are `originNanos` plus the device time, not the clock's: for a
    // recording converted long after it was made (the transforms take the origin).
    void stampWithDeviceTime(std::int64_t originNanos) { deviceOrigin = originNanos; }

private:
    std::int64_t stampOf(std::uint64_t deviceMicros, std::int64_t nowNanos);

    CameraRig::FrameNames names;
    int jpegQuality;
    StampClock clock;
    std::optional<std::int64_t> deviceOrigin;
    PointCloud::Builder clouds;
    std::shared_ptr<const DepthFrame> lastDepth;
    std::shared_ptr<const ColourFrame> lastColour;
};
