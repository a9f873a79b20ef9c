/*
 * Walks a recording by its own offset `at`, seeking before each read, so payload reads in between
 * never disturb the walk. The offset moves on only after a record has passed its checks and its
 * fields are read; at the first failure it stays where the whole records end.
 */
#include "RecordingRecords.h"

namespace depthview {

namespace RecordingRecords {

Reader::Reader(const std::string& path) : in(path, std::ios::binary) {
    if (!in) return;
    in.seekg(0, std::ios::end);
    size = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    char magic[4] = {};
    recording = size >= kFileHeaderSize && in.read(magic, 4) && std::memcmp(magic, "NI10", 4) == 0;
}

bool Reader::next(Record& record) {
    if (!recording || at + kRecordHeaderSize > size) return false;
    std::uint32_t header[5];
    std::uint64_t undo = 0;
    // A read that ran short leaves the stream failed, and seekg would then do nothing.
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || !in.read(reinterpret_cast<char*>(&undo), sizeof undo)) {
        return false;
    }
    // A fields size below 28 would wrap round in the subtraction that sizes `fields`; the upper
    // bound caps that allocation.
    if (header[0] != kRecordMagic || header[3] < kRecordHeaderSize || header[3] > kLargestFields) return false;
    record.type = header[1];
    record.nodeId = header[2];
    record.fieldsSize = header[3];
    record.payloadSize = header[4];
    record.undoPosition = undo;
    record.position = at;
    // A record at 24 with 60 bytes of header and fields and a payload of 100 ends at 184; in a
    // 183-byte file it is refused.
    if (record.end() > size) return false;  // cut inside this record
    record.fields.resize(record.fieldsSize - kRecordHeaderSize);
    if (!in.read(record.fields.data(), static_cast<std::streamsize>(record.fields.size()))) return false;
    at = record.end();
    return true;
}

bool Reader::readPayload(const Record& record, std::vector<char>& payload) {
    payload.resize(record.payloadSize);
    in.clear();
    in.seekg(static_cast<std::streamoff>(record.position + record.fieldsSize));
    return static_cast<bool>(in.read(payload.data(), static_cast<std::streamsize>(payload.size())));
}

std::string propertyName(const Record& record, std::size_t& valueAt) {
    const std::uint32_t length = readAt<std::uint32_t>(record.fields, 0);
    // Fields under 4 bytes stop here before `size() - 4` can wrap; `valueAt` is then left as it
    // was.
    if (record.fields.size() < 4 || length == 0 || length > record.fields.size() - 4) return "";
    const char* name = record.fields.data() + 4;
    valueAt = 4 + length;
    return std::string(name, strnlen(name, length));
}

}  // namespace RecordingRecords

}  // namespace depthview
