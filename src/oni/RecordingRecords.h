#pragma once
// Reads an OpenNI recording (.oni) as the records it is made of, without OpenNI: the
// checks that must run before OpenNI sees a file, and the repair of a file cut short,
// read it through this one reader.
//
// A recording is a 24-byte header ("NI10", version, the largest timestamp, the largest
// node ID) and records, each a 28-byte header (magic "NIR\0", type, node ID, size of the
// header and fields, size of the payload, position of the node's previous record of its
// kind) followed by fields and payload. Numbers are little-endian.
//
// A static library of its own, built with hidden symbols: the capture library's vetting
// and the repair tool both read files through it, and a shared object it is linked
// into exports none of it.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace depthview {

namespace RecordingRecords {

constexpr std::size_t kFileHeaderSize = 24;
constexpr std::size_t kRecordHeaderSize = 28;
// The file header's fields that the recorder writes only when it closes the file.
constexpr std::size_t kGlobalMaxTimestampAt = 12;
constexpr std::size_t kMaxNodeIdAt = 20;
constexpr std::uint32_t kRecordMagic = 0x0052494e;  // "NIR\0"
// The fields of every record type are small; a larger size is damage.
constexpr std::uint32_t kLargestFields = 1u << 20;

enum Type : std::uint32_t {
    NodeAddedOld1 = 2,
    IntProperty = 3,
    RealProperty = 4,
    StringProperty = 5,
    GeneralProperty = 6,
    NodeRemoved = 7,
    NodeDataBegin = 8,
    NodeStateReady = 9,
    NewData = 10,
    End = 11,
    NodeAddedOld2 = 12,
    NodeAdded = 13,
    SeekTable = 14,
};

struct Record {
    std::uint32_t type = 0, nodeId = 0, fieldsSize = 0, payloadSize = 0;
    std::uint64_t undoPosition = 0;
    std::uint64_t position = 0;  // of its header in the file
    std::vector<char> fields;    // after the header, fieldsSize - kRecordHeaderSize bytes
    std::uint64_t end() const { return position + fieldsSize + payloadSize; }
};

class Reader {
public:
    explicit Reader(const std::string& path);
    // Whether the file opened and begins with a recording's header.
    bool isRecording() const { return recording; }
    std::uint64_t fileSize() const { return size; }
    // The next record, with its fields (its payload is skipped); false at the end of the
    // file and at the first record that is not whole or not a record.
    bool next(Record& record);
    // The payload of a record `next` returned.
    bool readPayload(const Record& record, std::vector<char>& payload);
    // Where the record after the last one read begins: the end of the whole records.
    std::uint64_t position() const { return at; }
    std::ifstream& file() { return in; }

private:
    std::ifstream in;
    bool recording = false;
    std::uint64_t size = 0;
    std::uint64_t at = kFileHeaderSize;
};

template <class T>
T readAt(const std::vector<char>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// A property record's name, as OpenNI reads it: up to its first NUL, within the length
// the record gives; its value follows at `valueAt` (the value's size, then its bytes).
// Empty when the fields cannot hold a name.
std::string propertyName(const Record& record, std::size_t& valueAt);

}  // namespace RecordingRecords

}  // namespace depthview
