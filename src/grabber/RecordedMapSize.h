#pragma once
// The map sizes a recording declares, read from its bytes before OpenNI opens it: on
// opening, OpenNI's player allocates and clears a buffer of the declared size (4 GB for a
// map claiming 4294967295 x 1), which would exhaust a small machine's memory before any
// size check of ours could run.
#include <XnTypes.h>

#include <string>

namespace RecordedMapSize {

struct Claim {
    bool impossible = false;
    XnUInt32 width = 0;
    XnUInt32 height = 0;
};

// The first map output mode among the recording's records with a side of 0 or more than
// kLargestFrameSide (or a value too short to hold a size); impossible is false when there
// is none (or no file).
Claim findImpossible(const std::string& path);

}  // namespace RecordedMapSize
