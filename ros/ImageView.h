#pragma once
// A sensor_msgs/Image whose pixels stay where they are (in a frame set) until roscpp
// serialises them: the same type on the wire (md5sum, datatype, definition), one copy
// fewer than filling a sensor_msgs::Image first. For publishing only.
#include "MessageView.h"

#include <ros/serialization.h>
#include <sensor_msgs/Image.h>

#include <cstdint>
#include <cstring>
#include <string>

struct ImageView {
    std_msgs::Header header;
    std::uint32_t height = 0, width = 0;
    std::string encoding;
    std::uint8_t is_bigendian = 0;
    std::uint32_t step = 0;
    const std::uint8_t* data = nullptr;  // step x height bytes, alive until publish() returns
    std::uint32_t size = 0;
};

DEPTHVIEW_MESSAGE_VIEW(ImageView, sensor_msgs::Image)

namespace ros {
namespace serialization {
// Field by field as sensor_msgs::Image is written; the pixels as a uint8[] (length, bytes).
template <> struct Serializer<ImageView> {
    template <typename Stream>
    inline static void write(Stream& stream, const ImageView& m) {
        stream.next(m.header);
        stream.next(m.height);
        stream.next(m.width);
        stream.next(m.encoding);
        stream.next(m.is_bigendian);
        stream.next(m.step);
        stream.next(m.size);
        if (m.size > 0) std::memcpy(stream.advance(m.size), m.data, m.size);
    }
    inline static std::uint32_t serializedLength(const ImageView& m) {
        return serializationLength(m.header) + 4 + 4 + serializationLength(m.encoding) + 1 + 4 + 4 + m.size;
    }
};
}  // namespace serialization
}  // namespace ros
