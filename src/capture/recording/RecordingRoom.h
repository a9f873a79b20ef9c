#pragma once
// Whether an OpenNI recording has room for one more frame. OpenNI's recorder does not
// report a failed write, and crashes while closing a file it could not write: so before
// each frame a writer asks whether the disk, and the process's file-size limit, have room
// for it and for what closing the file writes, and stops in time, leaving a file that
// plays.
#include <string>

#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

// The folder a recording at `path` goes into.
std::string recordingFolder(const std::string& path);

// Room at `path` for a frame of `bytes` after `framesSoFar` frames; false with why.
bool recordingHasRoom(const std::string& path, unsigned long long bytes, unsigned long long framesSoFar, std::string& why);

// A write beyond the file-size limit (ulimit -f) raises SIGXFSZ, which ends the process
// by default; ignored, the write fails and the check above stops the recording instead.
void keepFileSizeLimitFromKilling();

}  // namespace depthview
