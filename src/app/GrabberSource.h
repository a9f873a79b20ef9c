#pragma once
// Sets a capture up from what the command line named: the default configuration, another
// configuration, or a recording. True when a stream is live.
#include "SensorCapture.h"
#include "ViewerArguments.h"

bool openSource(SensorCapture& grabber, ViewerArguments::Source source, const std::string& path);
