#include "CdrEncoding.h"

#include <dds/ddsi/ddsi_cdrstream.h>

#include <cstring>

namespace CdrEncoding {

namespace {
// ROS 2's serialised messages start with the CDR_LE encapsulation: 00 01, options 00 00.
const std::uint8_t kLittleEndianCdr[4] = {0x00, 0x01, 0x00, 0x00};
constexpr std::uint32_t kPlainCdr = 1;  // XCDR1, as @final types are written
}  // namespace

std::vector<std::uint8_t> encode(const void* message, const dds_topic_descriptor_t& type) {
    dds_ostreamLE_t stream;
    dds_ostreamLE_init(&stream, 0, kPlainCdr);
    dds_stream_writeLE(&stream, static_cast<const char*>(message), type.m_ops);
    std::vector<std::uint8_t> bytes(sizeof kLittleEndianCdr + stream.x.m_index);
    std::memcpy(bytes.data(), kLittleEndianCdr, sizeof kLittleEndianCdr);
    if (stream.x.m_index > 0) std::memcpy(bytes.data() + sizeof kLittleEndianCdr, stream.x.m_buffer, stream.x.m_index);
    dds_ostreamLE_fini(&stream);
    return bytes;
}

}  // namespace CdrEncoding
