// depthview-repair: makes a recording that was cut short (a power loss, a full disk, a
// killed recorder) or damaged inside play again, with every frame before the cut or
// the damage.
//
//   depthview-repair IN.oni OUT.oni
//       the whole frames of IN as a recording OUT that plays; OUT must not exist
//   depthview-repair IN.mcap OUT.mcap
//       the whole chunks of IN with the summary and footer its writer never wrote
#include "RecordingRepair.h"
#ifdef DEPTHVIEW_WITH_MCAP
#include <McapRepair.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Hands back the status it is given, so main can print and return in one statement: 0 on stdout
// for help asked for, 2 on stderr for wrong arguments.
int usage(FILE* to, int status) {
    // Adjacent literals join into one format string, so the MCAP lines simply drop out in a build
    // without it.
    std::fprintf(to, "usage: depthview-repair IN.oni OUT.oni\n"
                     "  writes the whole frames of IN.oni (cut short, or up to its first damage) to\n"
                     "  OUT.oni, which must not exist, and checks that OUT.oni plays\n"
#ifdef DEPTHVIEW_WITH_MCAP
                     "       depthview-repair IN.mcap OUT.mcap\n"
                     "  writes the messages of IN.mcap's whole chunks (its writer killed, say) to\n"
                     "  OUT.mcap with the summary indexed readers need, and reads OUT.mcap back\n"
#endif
    );
    return status;
}

const char* streamName(unsigned type) {
    switch (type) {
        case 2: return "depth";
        case 3: return "colour";
        case 5: return "IR";
        default: return "other";
    }
}

// The length test keeps the subtraction from wrapping below zero, and being strict it refuses a
// name that is nothing but the suffix. Case counts.
bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

#ifdef DEPTHVIEW_WITH_MCAP
// Returns the exit status for main: 0 when the copy was written, 1 with the reason on stderr.
int repairMcap(const std::string& in, const std::string& out) {
    McapRepairReport report;
    std::string error;
    if (!McapRepair::repair(in, out, report, error)) {
        std::fprintf(stderr, "depthview-repair: %s\n", error.c_str());
        return 1;
    }
    // Builds a list such as "90 on a, 88 on b"; the separator is added only once something
    // precedes it.
    std::string kept;
    for (const auto& topic : report.perTopic) {
        kept += (kept.empty() ? "" : ", ") + std::to_string(topic.second) + " on " + topic.first;
    }
    if (report.wasWhole) {
        std::printf("depthview-repair: %s was whole already (%s); copied to %s\n", in.c_str(), kept.c_str(), out.c_str());
    } else {
        // The casts make the counts match %llu whatever integer types the report uses.
        std::printf("depthview-repair: kept %llu messages in %llu chunks (%s; %llu of %llu bytes) in %s, with its summary; "
                    "%s\n",
                    static_cast<unsigned long long>(report.messages), static_cast<unsigned long long>(report.chunks),
                    kept.c_str(), static_cast<unsigned long long>(report.keptBytes),
                    static_cast<unsigned long long>(report.fileBytes), out.c_str(), report.cut.c_str());
    }
    return 0;
}
#endif

}  // namespace

// Exits with 0 on success, 1 when the repair fails and 2 for a wrong number of arguments.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return usage(stdout, 0);
    if (argc != 3) return usage(stderr, 2);
    const std::string in = argv[1], out = argv[2];
    // The input's name alone picks the repair. Any other ending goes to the OpenNI repair, which
    // refuses a file that is not an OpenNI recording.
    if (endsWith(in, ".mcap")) {
#ifdef DEPTHVIEW_WITH_MCAP
        return repairMcap(in, out);
#else
        // An MCAP input is turned away here, so the user learns that the build lacks support
        // instead of reading that the file is no OpenNI recording.
        std::fprintf(stderr, "depthview-repair: this depthview was built without MCAP files (libzstd)\n");
        return 1;
#endif
    }
    RepairReport report;
    std::string error;
    if (!repairRecording(in, out, report, error)) {
        std::fprintf(stderr, "depthview-repair: %s\n", error.c_str());
        return 1;
    }
    // One entry for each stream, for example "90 depth frames, 88 colour frames".
    std::string kept;
    for (const RepairReport::Stream& stream : report.streams) {
        kept += (kept.empty() ? "" : ", ") + std::to_string(stream.frames) + " " + streamName(stream.type) + " frames";
    }
    if (report.wasWhole) {
        std::printf("depthview-repair: %s was whole already (%s); copied to %s\n", in.c_str(), kept.c_str(), out.c_str());
    } else {
        std::printf("depthview-repair: kept %s (%llu of %llu bytes) in %s\n", kept.c_str(), report.keptBytes,
                    report.fileBytes, out.c_str());
        // Zero means no damage was found inside. A file that was merely cut short gets just the
        // line above, while a damaged one also gets the place, the reason and the number of frames
        // lost.
        if (report.damagedAt != 0) {
            std::printf("depthview-repair: dropped %llu frames from byte %llu on, where %s\n", report.droppedFrames,
                        report.damagedAt, report.damage.c_str());
        }
    }
    return 0;
}
