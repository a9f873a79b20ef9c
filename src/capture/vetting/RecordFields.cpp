#include "vetting/RecordFields.h"

#include <cstdint>
#include <map>

namespace depthview {

namespace RecordFields {

namespace {

using namespace RecordingRecords;

// A name at `at`: its size, then that many bytes, the last of them a NUL (OpenNI uses it
// as a C string). The position after it, or 0 when it does not fit.
std::size_t afterName(const std::vector<char>& fields, std::size_t at) {
    if (at + 4 > fields.size()) return 0;
    const std::uint32_t size = readAt<std::uint32_t>(fields, at);
    if (size == 0 || size > fields.size() - at - 4) return 0;
    if (fields[at + 4 + size - 1] != '\0') return 0;
    return at + 4 + size;
}

// The value sizes OpenNI's mock nodes copy for the general properties they know.
const std::map<std::string, std::uint32_t>& knownGeneralSizes() {
    static const std::map<std::string, std::uint32_t> sizes{
        {"xnFOV", 16},               // XnFieldOfView: two doubles
        {"xnMapOutputMode", 12},     // XnMapOutputMode: three 32-bit numbers
        {"xnCropping", 12},          // XnCropping
        {"xnSupportedPixelFormats", 4},
    };
    return sizes;
}

std::string propertyProblem(const Record& record) {
    const std::vector<char>& fields = record.fields;
    const std::size_t valueAt = afterName(fields, 0);
    if (valueAt == 0) return "a property's name does not fit its record";
    if (valueAt + 4 > fields.size()) return "a property's value is cut short";
    const std::uint32_t size = readAt<std::uint32_t>(fields, valueAt);
    if (size > fields.size() - valueAt - 4) return "a property's value is longer than its record";
    const std::string name(fields.data() + 4);
    switch (record.type) {
        case IntProperty:
        case RealProperty:
            if (size != 8) return "the property " + name + " holds " + std::to_string(size) + " bytes, not a number's 8";
            break;
        case StringProperty:
            if (size == 0 || fields[valueAt + 4 + size - 1] != '\0') return "the property " + name + " is not a whole string";
            break;
        default: {
            const auto known = knownGeneralSizes().find(name);
            if (known != knownGeneralSizes().end() && size != known->second) {
                return "the property " + name + " holds " + std::to_string(size) + " bytes, not " +
                       std::to_string(known->second);
            }
            if (name == "xnSupportedMapOutputModes" && size % 12 != 0) {
                return "the property " + name + " is not a whole list of modes";
            }
        }
    }
    return "";
}

std::string declarationProblem(const Record& record) {
    const std::size_t after = afterName(record.fields, 0);
    // Type and codec; then frames and the first and last timestamps; then the seek table.
    std::size_t needed = 8;
    if (record.type != NodeAddedOld1) needed += 4 + 8 + 8;
    if (record.type == NodeAdded) needed += 8;
    if (after == 0 || after + needed > record.fields.size()) return "a stream's declaration is cut short";
    return "";
}

}  // namespace

std::string problem(const Record& record) {
    switch (record.type) {
        case IntProperty:
        case RealProperty:
        case StringProperty:
        case GeneralProperty: return propertyProblem(record);
        case NodeAddedOld1:
        case NodeAddedOld2:
        case NodeAdded: return declarationProblem(record);
        // Frames and counts, then the newest timestamp; a frame's timestamp and number.
        case NodeDataBegin:
        case NewData: return record.fields.size() < 12 ? "a record is cut short" : "";
        default: return "";
    }
}

}  // namespace RecordFields

}  // namespace depthview
