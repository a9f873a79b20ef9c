#pragma once
// The type hash ROS 2 (Iron and later) gives each message type and carries in every
// reader's and writer's USER_DATA ("typehash=RIHS01_...;"), by which its tools tell types
// apart: SHA-256 of the type's description (its fields, then every type it uses, by
// name) written as JSON exactly as rosidl writes it for hashing (REP 2011).
#include <cstdint>
#include <string>
#include <vector>

namespace TypeHash {

// type_description_interfaces/msg/FieldType's numbers.
enum FieldTypeId : std::uint8_t {
    kNested = 1,
    kInt32 = 6,
    kUint8 = 3,
    kUint32 = 7,
    kDouble = 11,
    kBoolean = 15,
    kByte = 16,
    kString = 17,
    kBoundedString = 21,
    // Added to an element's number for a fixed array, a bounded and an unbounded sequence.
    kArray = 48,
    kBoundedSequence = 96,
    kSequence = 144,
};

struct Field {
    std::string name;
    int typeId = 0;
    unsigned capacity = 0;        // a fixed array's length or a sequence's bound
    unsigned stringCapacity = 0;  // a bounded string's bound
    std::string nestedType;       // "pkg/msg/Name" for nested types
};

struct Description {
    std::string typeName;  // "pkg/msg/Name"
    std::vector<Field> fields;
};

// "RIHS01_" and 64 hex digits; empty when `typeName`, or a type it uses, is not among
// `known`.
std::string of(const std::string& typeName, const std::vector<Description>& known);

}  // namespace TypeHash
