#pragma once
// When set-up leaves the grabber without a stream, one sentence that says what failed,
// in the user's terms, and what to do about it.
#include "vetting/RecordingProbe.h"

#include <XnTypes.h>

#include <string>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace SetupAdvice {

// `path` is the configuration handed to OpenNI, `status` what OpenNI answered,
// `recording` the recording it plays (empty when none).
std::string forConfiguration(const std::string& path, XnStatus status, const std::string& recording);
// `path` is the recording handed to OpenNI, `status` what OpenNI answered.
std::string forRecording(const std::string& path, XnStatus status);
// A recording whose structure the scan found broken (`what`), so it was not opened.
std::string forBrokenRecording(const std::string& path, const std::string& what);
// A recording that crashed OpenNI (or hung it) in the probe, so it was not opened.
std::string forDamagedRecording(const std::string& path, const RecordingProbe::Result& probe);
// What is wrong with a file the user named ("recording not found: PATH", "... is not a
// file: PATH", "... cannot be read: PATH (why)"), or empty when it can be read. `what`
// names it ("recording"). A FIFO or a device is not a file: it is never opened here.
std::string fileProblem(const std::string& what, const std::string& path);

}  // namespace SetupAdvice

}  // namespace depthview
