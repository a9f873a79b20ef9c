#pragma once
// Plays a recording through OpenNI's own player, from its first frame to its last, and
// counts each stream's frames: the proof that a file a tool wrote is one OpenNI plays.
// The player runs in a child process, so a file that crashes or hangs OpenNI gives an
// answer here instead of taking the caller down.
#include <string>

struct PlaybackCount {
    bool plays = false;
    std::string error;  // why it does not play: OpenNI's status, a crash, a hang
    unsigned long long depthFrames = 0;
    unsigned long long colourFrames = 0;
};

PlaybackCount playThrough(const std::string& path);
