/*
 * Keeps a fixed table of message descriptions and writes an entry of it out as ros2msg text. Small
 * builder functions fill the table, encoding a container by adding its offset to the element's
 * type number, and fieldLine undoes that encoding when it prints. ros2msg looks up the asked type,
 * prints its own fields, then lets collect gather the types it refers to, directly or through
 * others, and prints those as sections. The table is built once and not altered afterwards, so the
 * pointers passed between these functions stay valid.
 */
#include "TypeDescriptions.h"

#include <map>
#include <sstream>

namespace TypeDescriptions {

namespace {
using namespace TypeHash;

// The values follow Field's member order: name, typeId, capacity, stringCapacity, nestedType. The
// two capacities are both unsigned, so swapping them would compile and quietly change the
// description.
Field plain(const char* name, int typeId) { return {name, typeId, 0, 0, ""}; }
Field nested(const char* name, const char* type) { return {name, kNested, 0, 0, type}; }
// The element's number and the container share one id: nine doubles become 11 + 48 = 59 with
// capacity 9.
Field array(const char* name, int elementId, unsigned length) { return {name, elementId + kArray, length, 0, ""}; }
// A capacity of 0 goes with the unbounded form; uint8 data gets 3 + 144 = 147.
Field sequence(const char* name, int elementId) { return {name, elementId + kSequence, 0, 0, ""}; }
Field nestedSequence(const char* name, const char* type) { return {name, kNested + kSequence, 0, 0, type}; }
// The bound limits the characters of the string, so it goes into stringCapacity while capacity
// stays 0.
Field boundedString(const char* name, unsigned bound) { return {name, kBoundedString, 0, bound, ""}; }

const char* const kHeader = "std_msgs/msg/Header";
}  // namespace

const std::vector<Description>& all() {
    // Built on the first call and kept until the program ends, so the addresses find returns hold
    // for good. The names, numbers and order of the fields enter both the type hash and the
    // ros2msg text, so even a reordering gives a type a different hash.
    static const std::vector<Description> descriptions = {
        {"builtin_interfaces/msg/Time", {plain("sec", kInt32), plain("nanosec", kUint32)}},
        {kHeader, {nested("stamp", "builtin_interfaces/msg/Time"), plain("frame_id", kString)}},
        {"sensor_msgs/msg/Image",
         {nested("header", kHeader), plain("height", kUint32), plain("width", kUint32), plain("encoding", kString),
          plain("is_bigendian", kUint8), plain("step", kUint32), sequence("data", kUint8)}},
        {"sensor_msgs/msg/RegionOfInterest",
         {plain("x_offset", kUint32), plain("y_offset", kUint32), plain("height", kUint32), plain("width", kUint32),
          plain("do_rectify", kBoolean)}},
        {"sensor_msgs/msg/CameraInfo",
         {nested("header", kHeader), plain("height", kUint32), plain("width", kUint32),
          plain("distortion_model", kString), sequence("d", kDouble), array("k", kDouble, 9), array("r", kDouble, 9),
          array("p", kDouble, 12), plain("binning_x", kUint32), plain("binning_y", kUint32),
          nested("roi", "sensor_msgs/msg/RegionOfInterest")}},
        {"sensor_msgs/msg/PointField",
         {plain("name", kString), plain("offset", kUint32), plain("datatype", kUint8), plain("count", kUint32)}},
        {"sensor_msgs/msg/PointCloud2",
         {nested("header", kHeader), plain("height", kUint32), plain("width", kUint32),
          nestedSequence("fields", "sensor_msgs/msg/PointField"), plain("is_bigendian", kBoolean),
          plain("point_step", kUint32), plain("row_step", kUint32), sequence("data", kUint8), plain("is_dense", kBoolean)}},
        {"sensor_msgs/msg/CompressedImage",
         {nested("header", kHeader), plain("format", kString), sequence("data", kUint8)}},
        {"geometry_msgs/msg/Vector3", {plain("x", kDouble), plain("y", kDouble), plain("z", kDouble)}},
        {"geometry_msgs/msg/Quaternion", {plain("x", kDouble), plain("y", kDouble), plain("z", kDouble), plain("w", kDouble)}},
        {"geometry_msgs/msg/Transform",
         {nested("translation", "geometry_msgs/msg/Vector3"), nested("rotation", "geometry_msgs/msg/Quaternion")}},
        {"geometry_msgs/msg/TransformStamped",
         {nested("header", kHeader), plain("child_frame_id", kString), nested("transform", "geometry_msgs/msg/Transform")}},
        {"tf2_msgs/msg/TFMessage", {nestedSequence("transforms", "geometry_msgs/msg/TransformStamped")}},
        {"diagnostic_msgs/msg/KeyValue", {plain("key", kString), plain("value", kString)}},
        // (Its constants OK, WARN, ERROR and STALE are no part of a type's hash.)
        {"diagnostic_msgs/msg/DiagnosticStatus",
         {plain("level", kByte), plain("name", kString), plain("message", kString), plain("hardware_id", kString),
          nestedSequence("values", "diagnostic_msgs/msg/KeyValue")}},
        {"diagnostic_msgs/msg/DiagnosticArray",
         {nested("header", kHeader), nestedSequence("status", "diagnostic_msgs/msg/DiagnosticStatus")}},
        // Gid.msg's char[16] is uint8 in ROS 2's IDL.
        {"rmw_dds_common/msg/Gid", {array("data", kUint8, 16)}},
        {"rmw_dds_common/msg/NodeEntitiesInfo",
         {boundedString("node_namespace", 256), boundedString("node_name", 256),
          nestedSequence("reader_gid_seq", "rmw_dds_common/msg/Gid"),
          nestedSequence("writer_gid_seq", "rmw_dds_common/msg/Gid")}},
        {"rmw_dds_common/msg/ParticipantEntitiesInfo",
         {nested("gid", "rmw_dds_common/msg/Gid"),
          nestedSequence("node_entities_info_seq", "rmw_dds_common/msg/NodeEntitiesInfo")}},
    };
    return descriptions;
}

namespace {

// A linear search for the exact full name, such as "std_msgs/msg/Header"; the short form
// "std_msgs/Header" is not found.
const Description* find(const std::string& name) {
    for (const Description& d : all()) {
        if (d.typeName == name) return &d;
    }
    return nullptr;
}

// "pkg/msg/Name" as .msg files name it: "pkg/Name".
std::string shortName(const std::string& name) {
    // The marker is five characters long, hence at + 5 below: in "std_msgs/msg/Header" it starts
    // at 8 and the rest begins at 13, which gives "std_msgs/Header". A name without it comes back
    // unchanged.
    const std::size_t at = name.find("/msg/");
    return at == std::string::npos ? name : name.substr(0, at) + "/" + name.substr(at + 5);
}

// Expects the bare element number, with the container's offset already taken off by fieldLine; the
// field itself is needed only for its nested type or string bound.
std::string elementName(int id, const Field& f) {
    switch (id) {
        case kNested: return shortName(f.nestedType);
        case kInt32: return "int32";
        case kUint8: return "uint8";
        case kUint32: return "uint32";
        case kDouble: return "float64";
        case kBoolean: return "bool";
        case kByte: return "byte";
        case kString: return "string";
        case kBoundedString: return "string<=" + std::to_string(f.stringCapacity);
        default: return "?";
    }
}

std::string fieldLine(const Field& f) {
    std::string type;
    // The offsets are tested from the largest down, since a sequence's id is also greater than the
    // smaller offsets. 147 is over 144 and gives "uint8[]"; 59 is over 48 but not over 96 and
    // gives "float64[9]". Testing kArray first would take 147 for an array of element 99.
    if (f.typeId > kSequence) {
        type = elementName(f.typeId - kSequence, f) + "[]";
    } else if (f.typeId > kBoundedSequence) {
        type = elementName(f.typeId - kBoundedSequence, f) + "[<=" + std::to_string(f.capacity) + "]";
    } else if (f.typeId > kArray) {
        type = elementName(f.typeId - kArray, f) + "[" + std::to_string(f.capacity) + "]";
    } else {
        type = elementName(f.typeId, f);
    }
    return type + " " + f.name + "\n";
}

void collect(const Description& d, std::map<std::string, const Description*>& used) {
    for (const Field& f : d.fields) {
        // An empty nestedType marks a field that refers to no other type. Types already in the map
        // are skipped, so one used by several fields gets a single section.
        if (f.nestedType.empty() || used.count(f.nestedType) > 0) continue;
        const Description* nested = find(f.nestedType);
        if (nested == nullptr) continue;
        // Entered before the recursion, so that types referring to one another would end at the
        // check above instead of recursing without end.
        used[f.nestedType] = nested;
        collect(*nested, used);
    }
}

}  // namespace

std::string ros2msg(const std::string& typeName) {
    const Description* main = find(typeName);
    if (main == nullptr) return "";
    std::ostringstream text;
    for (const Field& f : main->fields) text << fieldLine(f);
    // The map orders the sections by full type name, whatever the order of the fields: for an
    // Image, builtin_interfaces/msg/Time comes before std_msgs/msg/Header.
    std::map<std::string, const Description*> used;
    collect(*main, used);
    for (const auto& entry : used) {
        text << "================================================================================\n"
             << "MSG: " << shortName(entry.first) << "\n";
        for (const Field& f : entry.second->fields) text << fieldLine(f);
    }
    return text.str();
}

}  // namespace TypeDescriptions
