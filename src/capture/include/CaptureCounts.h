#pragma once
// What a capture counts, as SensorCapture::getCaptureCounts() and getRecordingCounts()
// report it.

namespace depthview {

// Since start: frames converted per stream, and frames published (a frame holds a new
// depth image and the colour image that came with it).
struct CaptureCounts {
    unsigned long long depthConversions = 0;
    unsigned long long colourConversions = 0;
    unsigned long long framesPublished = 0;
};

// Frames written by a recording.
struct RecordingCounts {
    unsigned long long depthFrames = 0;
    unsigned long long colourFrames = 0;
    unsigned long long droppedFrames = 0;  // the disk was too slow for them
};

}  // namespace depthview
