#pragma once
// Everything a recording holds, read back through OpenNI's own player: each stream's
// frames in order, with the timestamps and bytes they were recorded with.
#include <XnCppWrapper.h>

#include <string>
#include <vector>

struct RecordingContents {
    struct Frame {
        XnUInt64 timestamp = 0;
        std::vector<XnUInt8> bytes;
    };
    bool opened = false;
    std::string error;  // why it did not open
    int depthWidth = 0, depthHeight = 0, colourWidth = 0, colourHeight = 0;
    std::vector<Frame> depth, colour;

    static RecordingContents read(const std::string& path);
};
