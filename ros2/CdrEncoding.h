#pragma once
// A message as ROS 2 serialises it (little-endian plain CDR, with its 4-byte encapsulation
// header), without a DDS writer: Cyclone DDS's own serialiser, run on the type's
// generated description, so the bytes are those depthview_ros2 sends. For the Foxglove
// server and recordings.
#include <dds/dds.h>

#include <cstdint>
#include <vector>

namespace CdrEncoding {
std::vector<std::uint8_t> encode(const void* message, const dds_topic_descriptor_t& type);
}  // namespace CdrEncoding
