#pragma once
// A frame set's streams as ROS 2's message structs (generated from messages.idl), for
// every carrier: DDS writers (DdsCamera) and CDR bytes (CdrEncoding). The structs point at
// what they are built over (the frame's pixels, a payload, a cloud), which must outlive
// them: nothing is copied here.
#include "messages.h"

#include <CameraRig.h>
#include <CameraStatus.h>
#include <PointCloud.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ros2Messages {

builtin_interfaces_msg_dds__Time_ time(std::int64_t nanosSinceEpoch);
std::int64_t wallClockNanos();
// Over `frame`'s characters.
std_msgs_msg_dds__Header_ header(const builtin_interfaces_msg_dds__Time_& stamp, const std::string& frame);

sensor_msgs_msg_dds__Image_ image(const std_msgs_msg_dds__Header_& header, unsigned width, unsigned height,
                                  const char* encoding, unsigned bytesPerPixel, const void* pixels);
CameraRig::PinholeModel modelOf(CameraIntrinsics camera, int width, int height);
sensor_msgs_msg_dds__CameraInfo_ cameraInfo(const std_msgs_msg_dds__Header_& header, const CameraRig::PinholeModel& model);
sensor_msgs_msg_dds__CompressedImage_ compressed(const std_msgs_msg_dds__Header_& header, const char* format,
                                                 const std::vector<std::uint8_t>& payload);
// Over `cloud` and `fields` (filled here).
sensor_msgs_msg_dds__PointCloud2_ points(const std_msgs_msg_dds__Header_& header, const PointCloud::Cloud& cloud,
                                         std::vector<sensor_msgs_msg_dds__PointField_>& fields);
// Over `placed` and `each` (filled here).
tf2_msgs_msg_dds__TFMessage_ transforms(const std::vector<CameraRig::Placement>& placed,
                                        const builtin_interfaces_msg_dds__Time_& stamp,
                                        std::vector<geometry_msgs_msg_dds__TransformStamped_>& each);

// Over `reading`, `pairs` and `values` (filled here).
struct StatusParts {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<diagnostic_msgs_msg_dds__KeyValue_> values;
    diagnostic_msgs_msg_dds__DiagnosticStatus_ status;
};
diagnostic_msgs_msg_dds__DiagnosticArray_ diagnostics(const CameraStatus::Reading& reading,
                                                      const builtin_interfaces_msg_dds__Time_& stamp, StatusParts& parts);

}  // namespace Ros2Messages
