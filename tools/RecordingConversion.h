#pragma once
// Recordings from one format into the other, so a recording made either way plays in the
// viewer and opens in Foxglove: OpenNI's ONI into MCAP with the ROS 2 profile (the topics
// and messages of `depthview --record take.mcap`), and such an MCAP file back into ONI.
// Every frame goes across, its samples unchanged; the file written is read back before
// the conversion says it succeeded.
#include <McapWriter.h>

#include <string>

struct ConversionReport {
    unsigned long long depthFrames = 0, colourFrames = 0;  // written, and read back
    std::string depthSource, colourSource;                 // what they came from ("/camera/depth/image_raw")
    std::string leftOut;                                   // what was not converted, and why
};

namespace RecordingConversion {
// IN.oni into OUT.mcap (which must not exist). Stamps are the device's timestamps (since
// the sensor started), camera_info from the recording's field of view; chunks in zstd (or lz4).
bool oniToMcap(const std::string& in, const std::string& out, ConversionReport& report, std::string& error,
               McapCompression compression = McapCompression::Zstd);
// IN.mcap's depth (16UC1 or mono16) and colour (rgb8 or bgr8) images into OUT.oni, with the
// field of view of their camera_info; depth in OpenNI's lossless 16z, colour uncompressed.
bool mcapToOni(const std::string& in, const std::string& out, ConversionReport& report, std::string& error);
}  // namespace RecordingConversion
