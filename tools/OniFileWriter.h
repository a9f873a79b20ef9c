#pragma once
// An OpenNI recording written from frames that come from elsewhere (another file format),
// through OpenNI's own recorder: mock depth and colour nodes made from scratch with the
// modes, field of view and formats a sensor's nodes have, so depthview, NiViewer and
// OpenNI's programs play it. Depth is written with OpenNI's lossless 16z codec, colour
// uncompressed: what goes in comes out sample for sample.
#include <XnCppWrapper.h>

#include <cstdint>
#include <string>

struct OniStream {
    bool present = false;
    int width = 0, height = 0, framesPerSecond = 30;
    double horizontalFieldOfView = 0, verticalFieldOfView = 0;  // radians; 0: not known
};

class OniFileWriter {
public:
    // Creates `path` (never over an existing file) with the streams present; false with the
    // reason in `error`.
    bool open(const std::string& path, const OniStream& depth, const OniStream& colour, std::string& error);
    // One frame of a stream: `millimetres` (width x height) or `rgb` (width x height x 3).
    // Stamps must rise per stream (OpenNI's recorder leaves out a frame stamped earlier);
    // false, with the reason in `error`, when OpenNI refuses the frame.
    bool writeDepth(std::uint32_t frameId, std::uint64_t timestampMicros, const std::uint16_t* millimetres, std::string& error);
    bool writeColour(std::uint32_t frameId, std::uint64_t timestampMicros, const std::uint8_t* rgb, std::string& error);
    // Ends the file (OpenNI writes its index on release).
    void close();
    ~OniFileWriter() { close(); }

private:
    bool record(std::string& error);

    xn::Context context;
    xn::Recorder recorder;
    xn::MockDepthGenerator depth;
    xn::MockImageGenerator image;
    OniStream depthStream, colourStream;
    bool opened = false;
};
