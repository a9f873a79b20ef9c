#pragma once
// A message as ROS 2 serialises it (little-endian plain CDR, with its 4-byte encapsulation
// header), without a DDS writer or reader: Cyclone DDS's own serialiser and deserialiser,
// run on the type's generated description, so the bytes are those depthview_ros2 sends.
// For the Foxglove server and recordings, and for reading recordings back.
#include <dds/dds.h>

#include <cstdint>
#include <vector>

namespace CdrEncoding {
std::vector<std::uint8_t> encode(const void* message, const dds_topic_descriptor_t& type);

// Fills `message` (a zeroed struct of `type`) from serialised bytes, once Cyclone has
// checked every length in them against their end; false, with `message` untouched, for
// bytes that are not a whole message of that type in CDR. A filled message owns what it
// points at until release().
bool decode(const std::uint8_t* bytes, std::size_t size, const dds_topic_descriptor_t& type, void* message);
void release(void* message, const dds_topic_descriptor_t& type);
}  // namespace CdrEncoding
