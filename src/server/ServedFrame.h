#pragma once
// One frame as the browser view serves it: a copy of the grabber's front buffers taken on
// the application's thread, shared read-only by every client that sends it.
#include <cstdint>
#include <vector>

struct ServedFrame {
    std::uint64_t sequence = 0;  // counted by the hub: larger is newer
    std::uint32_t depthFrameId = 0, colourFrameId = 0;
    int depthWidth = 0, depthHeight = 0;
    int colourWidth = 0, colourHeight = 0;
    float maxDepth = 0, depthRate = 0, colourRate = 0;
    // When the application's thread took the frame (within a few milliseconds of the
    // grabber publishing it): microseconds of the system's monotonic clock.
    std::uint64_t takenMicros = 0;
    std::vector<std::uint16_t> depth;        // millimetres, 0 for no reading; empty without depth
    std::vector<std::uint8_t> depthImage;    // the grabber's grey RGBA depth image
    std::vector<std::uint8_t> colour;        // RGB; empty without colour
};
