#pragma once
// Plays a recording through OpenNI's own player, from its first frame to its last: each
// frame handed to the caller (playEachFrame), or each stream's frames counted in a child
// process (playThrough), the proof that a file a tool wrote is one OpenNI plays; there a
// file that crashes or hangs OpenNI gives an answer instead of taking the caller down.
#include <XnCppWrapper.h>

#include <functional>
#include <string>

// Plays `path` through OpenNI's player in this process, from its first frame to its
// last at full speed, and hands each frame to `frame` once (with whether it is depth);
// `opened`, when given, sees the recording's nodes (either may be invalid) before the
// first frame. OpenNI's status for opening it.
XnStatus playEachFrame(const std::string& path, const std::function<void(bool depth, const xn::MapMetaData& frame)>& frame,
                       const std::function<void(xn::DepthGenerator& depth, xn::ImageGenerator& image)>& opened = {});

struct PlaybackCount {
    bool plays = false;
    std::string error;  // why it does not play: OpenNI's status, a crash, a hang
    unsigned long long depthFrames = 0;
    unsigned long long colourFrames = 0;
};

// playEachFrame, counting, in a child process.
PlaybackCount playThrough(const std::string& path);
