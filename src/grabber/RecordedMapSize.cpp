#include "RecordedMapSize.h"

#include "FrameSizeLimit.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// A node's configuration comes before its first frame, in the first kilobytes; a change
// of mode later in the file reaches OpenNI only as it plays.
constexpr std::size_t kOpeningBytes = 1024 * 1024;

// A general property record's fields: the name's length with its terminator, the name,
// then the value's size (XnMapOutputMode: XRes, YRes, FPS).
const char kModeProperty[] = "\x10\x00\x00\x00xnMapOutputMode\x00\x0c\x00\x00\x00";
constexpr std::size_t kModePropertySize = sizeof kModeProperty - 1;

XnUInt32 readLittleEndian(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<XnUInt32>(b[0]) | static_cast<XnUInt32>(b[1]) << 8 | static_cast<XnUInt32>(b[2]) << 16 |
           static_cast<XnUInt32>(b[3]) << 24;
}

}  // namespace

namespace RecordedMapSize {

Claim findImpossible(const std::string& path) {
    Claim claim;
    std::ifstream in(path, std::ios::binary);
    if (!in) return claim;
    std::vector<char> bytes(kOpeningBytes);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    const char* const end = bytes.data() + bytes.size();
    for (const char* at = bytes.data();; at += kModePropertySize) {
        at = std::search(at, end, kModeProperty, kModeProperty + kModePropertySize);
        if (end - at < static_cast<std::ptrdiff_t>(kModePropertySize + 8)) return claim;
        const XnUInt32 width = readLittleEndian(at + kModePropertySize);
        const XnUInt32 height = readLittleEndian(at + kModePropertySize + 4);
        if (width < 1 || height < 1 || width > kLargestFrameSide || height > kLargestFrameSide) {
            claim.impossible = true;
            claim.width = width;
            claim.height = height;
            return claim;
        }
    }
}

}  // namespace RecordedMapSize
