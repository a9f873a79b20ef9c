#pragma once
// A sensor_msgs/PointCloud2 whose points are computed straight into roscpp's serialisation
// buffer: the same type on the wire (md5sum, datatype, definition), without a 3.7 MB
// cloud built, copied and freed each VGA frame first. For publishing only.
#include <PointCloud.h>

#include "MessageView.h"

#include <ros/serialization.h>
#include <sensor_msgs/PointCloud2.h>

#include <cstdint>
#include <cstring>
#include <string>

struct CloudView {
    std_msgs::Header header;
    PointCloud::Shape shape;
    const FrameSet* frames = nullptr;       // alive until publish() returns
    PointCloud::Writer* writer = nullptr;  // the node's, keeping its rays between frames
};

DEPTHVIEW_MESSAGE_VIEW(CloudView, sensor_msgs::PointCloud2)

namespace ros {
namespace serialization {
// Field by field as sensor_msgs::PointCloud2 is written: header, height, width, the
// fields (name, offset, FLOAT32, count 1), is_bigendian, point_step, row_step, the points
// as a uint8[] (length, bytes), is_dense (false: points without a reading are NaN).
template <> struct Serializer<CloudView> {
    template <typename Stream>
    inline static void write(Stream& stream, const CloudView& m) {
        const PointCloud::Shape& s = m.shape;
        stream.next(m.header);
        stream.next(s.height);
        stream.next(s.width);
        stream.next(static_cast<std::uint32_t>(s.fieldCount));
        for (std::size_t i = 0; i < s.fieldCount; ++i) {
            stream.next(std::string(s.fields[i].name));
            stream.next(s.fields[i].offset);
            stream.next(PointCloud::kFloat32);
            stream.next(std::uint32_t(1));
        }
        stream.next(static_cast<std::uint8_t>(__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__));
        stream.next(s.pointStep);
        stream.next(s.rowStep);
        const auto bytes = static_cast<std::uint32_t>(s.bytes());
        stream.next(bytes);
        if (bytes > 0) m.writer->write(*m.frames, s, stream.advance(bytes));
        stream.next(std::uint8_t(0));
    }
    inline static std::uint32_t serializedLength(const CloudView& m) {
        std::uint32_t fields = 4;
        for (std::size_t i = 0; i < m.shape.fieldCount; ++i) fields += 4 + std::strlen(m.shape.fields[i].name) + 4 + 1 + 4;
        return serializationLength(m.header) + 4 + 4 + fields + 1 + 4 + 4 + 4 + static_cast<std::uint32_t>(m.shape.bytes()) + 1;
    }
};
}  // namespace serialization
}  // namespace ros
