// depthview-convert: a recording from one format into the other, every frame with its
// samples unchanged.
//
//   depthview-convert [--lz4] IN.oni OUT.mcap
//       OpenNI's recording as ROS 2 messages in MCAP, for Foxglove and ros2 bag (its chunks
//       in zstd, or lz4)
//   depthview-convert IN.mcap OUT.oni
//       an MCAP file's depth and colour images as a recording depthview and NiViewer play
#include "RecordingConversion.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage(FILE* to, int status) {
    std::fprintf(to, "usage: depthview-convert [--lz4] IN.oni OUT.mcap\n"
                     "       depthview-convert IN.mcap OUT.oni\n"
                     "  writes every depth and colour frame of IN to OUT, which must not exist, with its\n"
                     "  samples unchanged, and reads OUT back before it says so\n"
                     "  --lz4  the MCAP file's chunks in lz4 (faster, larger) instead of zstd\n");
    return status;
}

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return usage(stdout, 0);
    const bool lz4 = argc == 4 && std::strcmp(argv[1], "--lz4") == 0;
    if (argc != 3 && !lz4) return usage(stderr, 2);
    const std::string in = argv[lz4 ? 2 : 1], out = argv[lz4 ? 3 : 2];
    const bool toMcap = endsWith(in, ".oni") && endsWith(out, ".mcap");
    const bool toOni = endsWith(in, ".mcap") && endsWith(out, ".oni");
    if (!toMcap && !toOni) {
        std::fprintf(stderr, "depthview-convert: converts IN.oni to OUT.mcap or IN.mcap to OUT.oni, not %s to %s\n",
                     in.c_str(), out.c_str());
        return 2;
    }
    if (lz4 && !toMcap) {
        std::fprintf(stderr, "depthview-convert: --lz4 is for an MCAP file written: IN.oni OUT.mcap\n");
        return 2;
    }
    ConversionReport report;
    std::string error;
    const bool converted = toMcap ? RecordingConversion::oniToMcap(in, out, report, error,
                                                                   lz4 ? McapCompression::Lz4 : McapCompression::Zstd)
                                  : RecordingConversion::mcapToOni(in, out, report, error);
    if (!converted) {
        std::fprintf(stderr, "depthview-convert: %s\n", error.c_str());
        return 1;
    }
    std::string from;
    if (toOni) from = " (from " + report.depthSource + (report.colourSource.empty() ? "" : " and " + report.colourSource) + ")";
    std::printf("depthview-convert: wrote %llu depth and %llu colour frames of %s to %s%s\n", report.depthFrames,
                report.colourFrames, in.c_str(), out.c_str(), from.c_str());
    if (!report.leftOut.empty()) std::printf("depthview-convert: left out: %s\n", report.leftOut.c_str());
    return 0;
}
