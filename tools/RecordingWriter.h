#pragma once
// Writes OpenNI recordings (.oni) with exact content: OpenNI's own mock nodes feed its
// recorder, every stream uncompressed.
#include <XnCppWrapper.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RecordingSpec {
    struct Stream {
        bool enabled = true;
        int width = 320;
        int height = 240;
    };
    Stream depth;
    Stream image;
    XnUInt64 deviceMaxDepth = 10000;
    XnPixelFormat imageFormat = XN_PIXEL_FORMAT_RGB24;
    int framesPerSecond = 30;
    int frameCount = 1;
    // A cropped depth map: the frames are cropping.nXSize x cropping.nYSize samples.
    XnCropping depthCropping = {FALSE, 0, 0, 0, 0};
    // Colour frames stamped this much later than the depth frames recorded with them.
    XnUInt64 imageTimestampOffsetMicros = 0;

    // Fill one frame; the vectors come sized (depth: samples; image: bytes in imageFormat).
    // Without a function the frame is all zeros.
    std::function<void(int frame, std::vector<XnDepthPixel>& depth)> depthFrame;
    std::function<void(int frame, std::vector<XnUInt8>& image)> imageFrame;
};

// Returns false and says why in `error` when OpenNI refuses any step.
bool writeRecording(const std::string& path, const RecordingSpec& spec, std::string& error);

// The moving synthetic scene at 320 x 240, depth and RGB colour, 30 frames a second.
RecordingSpec syntheticSceneRecording(int frameCount);

// Bytes a pixel for the colour formats the writer can record.
int bytesPerImagePixel(XnPixelFormat format);
