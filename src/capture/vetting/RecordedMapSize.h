#pragma once
// The map sizes a recording declares, read from its records before OpenNI opens it: on
// opening, OpenNI's player allocates and clears a buffer of the declared size (4 GB for a
// map claiming 4294967295 x 1), which would exhaust a small machine's memory before any
// size check of ours could run.
#include "RecordingRecords.h"

#include <XnTypes.h>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace RecordedMapSize {

struct Claim {
    bool impossible = false;
    XnUInt32 width = 0;
    XnUInt32 height = 0;
};

// What one record claims: impossible for a map output mode with a side of 0 or more than
// kLargestFrameSide (or a value too short to hold a size); not for any other record.
// Every mode a recording sets counts, at its start or while it plays: OpenNI allocates
// for each as it reads it. RecordingScan asks it of every record.
Claim of(const RecordingRecords::Record& record);

}  // namespace RecordedMapSize

}  // namespace depthview
