#pragma once
// Whether a record's fields hold what OpenNI reads from them. OpenNI's records check a
// read against the buffer the record was read into, not against the record's own size,
// and the mock nodes copy a property's value by the size its name implies: a record whose
// fields are cut short, or that declares a longer name or value than it holds, makes
// OpenNI read past it (a field of view cut to one byte crashes opening the file).
// The layouts are OpenNI 1.5's: a name is its size (with its NUL) and its bytes; a
// property is a name, its value's size and the value; a stream's declaration is a name,
// its type and codec, then (by the record's version) its frame count and timestamps, and
// the position of its seek table.
#include "RecordingRecords.h"

#include <string>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace RecordFields {

// Empty when the fields hold what OpenNI reads; otherwise what is wrong, in a user's words.
std::string problem(const RecordingRecords::Record& record);

}  // namespace RecordFields

}  // namespace depthview
