#pragma once
// Files the grabber tests generate at run time in the test executable's data folder:
// OpenNI recordings written through the real recorder, and configurations that play them.
#include "RecordingWriter.h"

#include <string>

namespace Fixtures {

// Absolute path of `name` in this process's folder inside the data folder.
std::string dataPath(const std::string& name);
// Writes the recording; fails the calling test when OpenNI refuses.
std::string writeRecording(const std::string& name, const RecordingSpec& spec);
// 320 x 240 depth and colour whose frames say their number: depth sample i of frame n
// (from 0) is 1000 + 10 (n + 1) + (i % 320) % 7, and colour pixel p is n + 1, p % 320,
// p / 320. For tests that match what a reader received to the frame it came from.
std::string writeFrameNumberedRecording(const std::string& name, int frames);
// Writes an OpenNI configuration named `name` that plays the recording at `recordingPath`.
std::string writeConfigPlaying(const std::string& name, const std::string& recordingPath);
// Writes `content` as the file `name` in the data folder.
std::string writeFile(const std::string& name, const std::string& content);
// The first `bytes` bytes of a file, as a new file.
std::string truncatedCopy(const std::string& source, const std::string& name, long bytes);
// A copy of a 320 x 240 recording whose recorded map output mode claims another size
// (640 x 480 by default: four bytes changed). OpenNI then never delivers a frame of it,
// and its wait never returns.
std::string withMapModeClaiming(const std::string& source, const std::string& name, XnUInt32 width = 640,
                                XnUInt32 height = 480);
// The same mode properties, each with its name written one byte longer (an extra NUL
// after it, the name's length and the record's size grown to match): OpenNI reads the
// same name, a scan for the usual byte pattern does not find it.
std::string withPaddedModeNames(const std::string& source, const std::string& name);

// A recording whose every depth sample in frame i is depthValue(i) and every colour pixel
// is rgb; frames 1-based in OpenNI.
RecordingSpec uniformRecording(int frames, XnUInt16 (*depthValue)(int frame), XnUInt8 r, XnUInt8 g, XnUInt8 b);

// 320 x 240 depth in upright bands: columns 0-79 at 1000 mm, 80-159 at 2000, 160-239 at
// 3000, 240-319 without a reading; colour is the caller's to set.
RecordingSpec depthBandsRecording(int frames);
XnDepthPixel depthBandAt(int x);

}  // namespace Fixtures
