// oni_writer: writes OpenNI recordings with exact content.
//
//   oni_writer scene OUT.oni [--frames N]
//       the moving synthetic scene, 320 x 240 depth and colour (default 90 frames, a loop)
//   oni_writer fixture OUT.oni [--depth WxH|none] [--image WxH|none] [--max-depth N]
//                              [--frames N] [--depth-values V,V,...] [--rgb R,G,B]
//       every depth sample of frame i is the i-th value (cycling); every colour pixel R,G,B
//   oni_writer repair IN.oni OUT.oni
//       the whole frames of a recording that was cut short, as a recording that plays
#include "RecordingRepair.h"
#include "RecordingWriter.h"
#include "SyntheticScene.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns the exit status 2, so a caller can return the call itself.
int usage() {
    std::fprintf(stderr,
                 "usage: oni_writer scene OUT.oni [--frames N]\n"
                 "       oni_writer fixture OUT.oni [--depth WxH|none] [--image WxH|none] [--max-depth N]\n"
                 "                              [--frames N] [--depth-values V,V,...] [--rgb R,G,B]\n"
                 "       oni_writer repair IN.oni OUT.oni\n");
    return 2;
}

// Reads "none" or a size such as 640x480. The stream is changed only once the text is accepted,
// and "none" switches it off without touching its size.
bool parseSize(const std::string& text, RecordingSpec::Stream& stream) {
    if (text == "none") {
        stream.enabled = false;
        return true;
    }
    int w = 0, h = 0;
    char x = 0;
    std::istringstream in(text);
    // Refuses a missing part, a separator other than a small x, and sizes of zero or less: "640x",
    // "640X480" and "640x0" all fail.
    if (!(in >> w >> x >> h) || x != 'x' || w <= 0 || h <= 0) return false;
    stream.width = w;
    stream.height = h;
    return true;
}

// "800,1200" becomes {800, 1200}. Empty text gives an empty list, which main refuses for both
// options that use it.
std::vector<long> parseList(const std::string& text) {
    std::vector<long> values;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) values.push_back(std::strtol(item.c_str(), nullptr, 10));
    return values;
}

}  // namespace

const char* streamName(unsigned type) {
    switch (type) {
        case 2: return "depth";
        case 3: return "colour";
        case 5: return "IR";
        default: return "other";
    }
}

// Runs the repair and returns the exit status: 0 with a summary on stdout, or 1 with the reason on
// stderr.
int repair(const std::string& in, const std::string& out) {
    RepairReport report;
    std::string error;
    if (!repairRecording(in, out, report, error)) {
        std::fprintf(stderr, "oni_writer: %s\n", error.c_str());
        return 1;
    }
    std::string kept;
    for (const RepairReport::Stream& stream : report.streams) {
        kept += (kept.empty() ? "" : ", ") + std::to_string(stream.frames) + " " + streamName(stream.type) + " frames";
    }
    if (report.wasWhole) {
        std::printf("oni_writer: %s was whole already (%s); copied to %s\n", in.c_str(), kept.c_str(), out.c_str());
    } else {
        std::printf("oni_writer: kept %s (%llu of %llu bytes) in %s\n", kept.c_str(), report.keptBytes, report.fileBytes,
                    out.c_str());
    }
    return 0;
}

int main(int argc, char** argv) {
    // Each kind needs at least a path after it, so argv[2] can be read below.
    if (argc < 3) return usage();
    const std::string kind = argv[1];
    // Handled before the options because it takes exactly two paths and no options.
    if (kind == "repair") return argc == 4 ? repair(argv[2], argv[3]) : usage();
    const std::string out = argv[2];
    RecordingSpec spec;
    if (kind == "scene") {
        // One full loop by default; --frames below replaces just the count and leaves the scene's
        // callbacks as they are.
        spec = syntheticSceneRecording(SyntheticScene::kLoopFrames);
    } else if (kind != "fixture") {
        return usage();
    }
    // What a fixture shows when the options are left out: depth 1000 in every sample and mid grey.
    // Its sizes and single frame come from the RecordingSpec defaults.
    std::vector<long> depthValues{1000};
    std::vector<long> rgb{128, 128, 128};
    // Options come as name and value pairs. A last name without its value is not read here; the
    // parity test after the loop catches it.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        // The one option both kinds accept. The others also test for a fixture, so giving one with
        // a scene ends in the usage text.
        if (option == "--frames") {
            spec.frameCount = std::atoi(value.c_str());
        } else if (kind == "fixture" && option == "--depth") {
            if (!parseSize(value, spec.depth)) return usage();
        } else if (kind == "fixture" && option == "--image") {
            if (!parseSize(value, spec.image)) return usage();
        } else if (kind == "fixture" && option == "--max-depth") {
            spec.deviceMaxDepth = std::strtoull(value.c_str(), nullptr, 10);
        } else if (kind == "fixture" && option == "--depth-values") {
            depthValues = parseList(value);
        } else if (kind == "fixture" && option == "--rgb") {
            rgb = parseList(value);
        } else {
            return usage();
        }
    }
    // With argc 5 there is one whole pair, with argc 4 a name lacks its value. Text that is no
    // number gives a frame count of 0 and is refused too. The list must not be empty because its
    // size is a divisor below.
    if ((argc - 3) % 2 != 0 || spec.frameCount <= 0 || depthValues.empty() || rgb.size() != 3) return usage();
    if (kind == "fixture") {
        // The values are captured by copy, so the spec carries its own. With 800,1200 the frames
        // 0, 1 and 2 are filled with 800, 1200 and 800.
        spec.depthFrame = [depthValues](int frame, std::vector<XnDepthPixel>& depth) {
            std::fill(depth.begin(), depth.end(), static_cast<XnDepthPixel>(depthValues[frame % depthValues.size()]));
        };
        spec.imageFrame = [rgb](int, std::vector<XnUInt8>& image) {
            // Three bytes a pixel fits because the spec's image format stays at its RGB24 default
            // here. The frame number is ignored: all colour frames are alike.
            for (std::size_t i = 0; i + 2 < image.size(); i += 3) {
                image[i] = static_cast<XnUInt8>(rgb[0]);
                image[i + 1] = static_cast<XnUInt8>(rgb[1]);
                image[i + 2] = static_cast<XnUInt8>(rgb[2]);
            }
        };
    }
    std::string error;
    // The callbacks set above run inside this call, once for each frame of an enabled stream.
    if (!writeRecording(out, spec, error)) {
        std::fprintf(stderr, "oni_writer: cannot write %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    std::printf("oni_writer: wrote %d frames to %s\n", spec.frameCount, out.c_str());
    return 0;
}
