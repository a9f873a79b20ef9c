#pragma once
// The name of a new recording in the working directory: depthview-YYYYmmdd-HHMMSS.oni (or
// `extension`) at the given local time, with -2, -3... added when a file of that name
// exists (two recordings in one second), so no recording overwrites another.
#include <ctime>
#include <string>

std::string newRecordingName(std::time_t now, const std::string& extension = ".oni");
// Whether a recording's name asks for MCAP: it ends in ".mcap" (anything else is ONI).
bool isMcapName(const std::string& path);
