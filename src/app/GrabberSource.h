#pragma once
// Sets a capture up from what the command line named: the default configuration, another
// configuration, or a recording. True when a stream is live.
#include "SensorCapture.h"
#include "ViewerArguments.h"

// `device` (a serial or an index, see DeviceChoice.h) chooses among several sensors.
bool openSource(SensorCapture& grabber, ViewerArguments::Source source, const std::string& path,
                const std::string& device = "");
