#include "CdrEncoding.h"

#include <dds/ddsi/ddsi_cdrstream.h>
#include <dds/ddsi/ddsi_serdata_default.h>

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

bool decode(const std::uint8_t* bytes, std::size_t size, const dds_topic_descriptor_t& type, void* message) {
    // Only the little- and big-endian plain CDR encapsulations ROS 2 writes.
    if (size < sizeof kLittleEndianCdr || size - sizeof kLittleEndianCdr > 0x7fffffffu || bytes[0] != 0x00 ||
        (bytes[1] != 0x00 && bytes[1] != 0x01)) {
        return false;
    }
    const bool swap = (bytes[1] == 0x00) != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    std::vector<std::uint8_t> body(bytes + sizeof kLittleEndianCdr, bytes + size);
    // The normaliser reads only the type's operations from its sertype (the rest is for
    // keys and DDS's own bookkeeping); it checks every length and swaps to this machine's
    // order in place, after which the reader may trust the bytes.
    ddsi_sertype_default sertype{};
    sertype.type.ops.nops = dds_stream_countops(type.m_ops, type.m_nkeys, type.m_keys);
    sertype.type.ops.ops = const_cast<std::uint32_t*>(type.m_ops);
    std::uint32_t used = 0;
    if (!dds_stream_normalize(body.data(), static_cast<std::uint32_t>(body.size()), swap, kPlainCdr, &sertype, false, &used)) {
        return false;
    }
    dds_istream_t stream;
    dds_istream_init(&stream, used, body.data(), kPlainCdr);
    dds_stream_read(&stream, static_cast<char*>(message), type.m_ops);
    return true;
}

void release(void* message, const dds_topic_descriptor_t& type) { dds_stream_free_sample(message, type.m_ops); }

}  // namespace CdrEncoding
