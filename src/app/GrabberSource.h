#pragma once
// Sets a grabber up from what the command line named: the default configuration, another
// configuration, or a recording. True when a stream is live.
#include "OpenNIGrabber.h"
#include "ViewerArguments.h"

bool openSource(OpenNIGrabber& grabber, ViewerArguments::Source source, const std::string& path);
