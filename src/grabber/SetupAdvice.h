#pragma once
// When set-up leaves the grabber without a stream, one sentence that says what failed,
// in the user's terms, and what to do about it.
#include "RecordingProbe.h"

#include <XnTypes.h>

#include <string>

namespace SetupAdvice {

// `path` is the configuration handed to OpenNI, `status` what OpenNI answered.
std::string forConfiguration(const std::string& path, XnStatus status);
// `path` is the recording handed to OpenNI, `status` what OpenNI answered.
std::string forRecording(const std::string& path, XnStatus status);
// A recording that crashed OpenNI (or hung it) in the probe, so it was not opened.
std::string forDamagedRecording(const std::string& path, const RecordingProbe::Result& probe);
// The file named by the <Recording file="..."/> element of a configuration; empty when
// there is none or the file cannot be parsed.
std::string recordingNamedIn(const std::string& configurationPath);

}  // namespace SetupAdvice
