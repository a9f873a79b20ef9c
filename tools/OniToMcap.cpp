/*
 * Converts an ONI recording to MCAP by playing it through OpenNI and recording each frame as it
 * arrives. playEachFrame calls onOpened once, which derives the cameras and opens the output, then
 * onFrame for each frame. Neither callback can return a failure, so they leave it in the shared
 * `opened`, `failed` and `problem`, which are examined once playback ends. The closed file is then
 * read again with imagesIn, and its image counts must match the recorder's own.
 */
#include "RecordingConversion.h"

#include "PlaybackCheck.h"

#include <McapReader.h>
#include <McapRecorder.h>
#include <RecordingCheck.h>
#include <SensorBaseline.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace RecordingConversion {

namespace {

const char* const kRepairHint = "; depthview-repair IN.oni OUT.oni makes a recording cut short or damaged play";

// The images of `path` by topic, read back as a reader from its start reads them.
std::map<std::string, unsigned long long> imagesIn(const std::string& path, bool& whole) {
    std::map<std::uint16_t, std::string> topics;
    std::map<std::string, unsigned long long> counts;
    McapVisitor visitor;
    // Messages carry only a channel id, so the topic is remembered here for the count below.
    visitor.channel = [&](const McapChannel& c) { topics[c.id] = c.topic; };
    visitor.message = [&](const McapMessage& m) {
        ++counts[topics[m.channel]];
        return true;
    };
    McapReading reading;
    std::string error;
    // The counts gathered before a failed read are still returned, so the caller must look at
    // `whole` as well.
    whole = McapReader::read(path, visitor, reading, error) && reading.whole;
    return counts;
}

}  // namespace

bool oniToMcap(const std::string& in, const std::string& out, ConversionReport& report, std::string& error,
               McapCompression compression) {
    // Opened only to learn the system's reason: a missing or unreadable file is reported as such,
    // without the repair hint.
    if (std::FILE* file = std::fopen(in.c_str(), "rb")) {
        std::fclose(file);
    } else {
        error = "cannot open " + in + ": " + std::strerror(errno);
        return false;
    }
    const RecordingCheck check = checkRecording(in);
    if (!check.opens) {
        error = "cannot convert " + in + ": " + check.problem + kRepairHint;
        return false;
    }
    McapRecorder recorder;
    recorder.stampWithDeviceTime(0);
    bool opened = false, failed = false;
    std::string problem;
    CameraIntrinsics depthCamera, colourCamera;
    // The latest frame of each stream, shared by successive sets. Depth D1, colour C1, then depth
    // D2 give the sets (D1, none), (D1, C1) and (D2, C1), numbered 1, 2 and 3.
    std::shared_ptr<const ColourFrame> lastColour;
    std::shared_ptr<const DepthFrame> lastDepth;
    std::uint64_t sequence = 0;
    bool colourUnreadable = false;
    const auto onOpened = [&](xn::DepthGenerator& depth, xn::ImageGenerator& image) {
        double centimetres = 0;
        // Used only when the depth node gives a positive value; otherwise the usual baseline
        // stands in. It is divided by 100 for the recorder, so 7.5 becomes 0.075 metres.
        const bool baselineKnown = depth.IsValid() && depth.GetRealProperty("DCRCDIS", centimetres) == XN_STATUS_OK && centimetres > 0;
        XnFieldOfView view{0, 0};
        XnMapOutputMode mode{};
        if (depth.IsValid() && depth.GetFieldOfView(view) == XN_STATUS_OK && depth.GetMapOutputMode(mode) == XN_STATUS_OK) {
            depthCamera = CameraIntrinsics::fromFieldOfView(static_cast<int>(mode.nXRes), static_cast<int>(mode.nYRes), view.fHFOV, view.fVFOV);
        }
        if (image.IsValid() && image.GetMapOutputMode(mode) == XN_STATUS_OK) {
            // The colour camera's view as the depth camera's where a recording has none of its own.
            colourCamera = CameraIntrinsics::fromFieldOfView(static_cast<int>(mode.nXRes), static_cast<int>(mode.nYRes),
                                                             view.fHFOV, view.fVFOV);
            // onFrame copies colour as three bytes a pixel, which fits RGB24 alone; colour in
            // another format is skipped there and named in the report.
            colourUnreadable = image.GetPixelFormat() != XN_PIXEL_FORMAT_RGB24;
        }
        // The output is opened here because the baseline comes from the nodes. A recording OpenNI
        // refuses to open never gets this far and leaves no output behind.
        opened = recorder.open(out, baselineKnown ? centimetres / 100.0 : SensorBaseline::kUsualMetres, problem, compression);
        failed = !opened;
    };
    const auto onFrame = [&](bool isDepth, const xn::MapMetaData& frame) {
        // The player cannot be stopped from here, so after a failure the remaining frames pass by
        // unused.
        if (failed) return;
        const int width = static_cast<int>(frame.XRes()), height = static_cast<int>(frame.YRes());
        FrameSet set;
        // Counted before the colour check below, so a skipped colour frame uses up a number too.
        set.sequence = ++sequence;
        if (isDepth) {
            auto depth = std::make_shared<DepthFrame>();
            depth->millimetres.setFromPixels(reinterpret_cast<const unsigned short*>(frame.Data()), width, height, 1);
            depth->frameId = frame.FrameID();
            depth->timestamp = frame.Timestamp();
            // The node's intrinsics fit only its full map: with a 640 x 480 mode, a 320 x 240
            // frame gets just its own size.
            if (depthCamera.width == width && depthCamera.height == height) {
                depth->intrinsics = depthCamera;
            } else {  // a cropped map: its view is not the node's
                depth->intrinsics.width = width;
                depth->intrinsics.height = height;
            }
            lastDepth = depth;
        } else {
            if (colourUnreadable) return;
            auto colour = std::make_shared<ColourFrame>();
            colour->rgb.setFromPixels(frame.Data(), width, height, 3);
            colour->frameId = frame.FrameID();
            colour->timestamp = frame.Timestamp();
            colour->intrinsics = colourCamera;
            lastColour = colour;
        }
        set.depth = lastDepth;
        set.colour = lastColour;
        if (!recorder.record(set)) {
            failed = true;
            problem = recorder.failure();
        }
    };
    // The status tells only whether the recording opened; trouble with the output is in the flags.
    // The callbacks run before this returns, so capturing locals by reference is sound.
    const XnStatus status = playEachFrame(in, onFrame, onOpened);
    if (status != XN_STATUS_OK) {
        error = "cannot convert " + in + ": OpenNI refuses it: " + xnGetStatusString(status) + kRepairHint;
        return false;
    }
    // Closing can fail as well, and then `problem` is still empty, so the message below asks the
    // recorder for its reason.
    const bool closed = opened && recorder.close();
    if (!opened || failed || !closed) {
        error = "cannot write " + out + ": " + (problem.empty() ? recorder.failure() : problem);
        // An output that was never opened is left alone, as the path may belong to a file that was
        // there before.
        if (opened) {
            std::remove(out.c_str());
            error += "; " + out + " is removed";
        }
        return false;
    }
    if (colourUnreadable) report.leftOut = "colour (OpenNI's recording holds it in a format other than RGB24)";
    report.depthSource = "depth";
    report.colourSource = "colour";
    // Read back: whole, with every frame written.
    bool whole = false;
    const auto images = imagesIn(out, whole);
    const auto count = [&](const char* topic) {
        // A topic without images has no entry and counts as 0.
        const auto found = images.find(topic);
        return found == images.end() ? 0ull : found->second;
    };
    // Depth may be under either topic, so the two are added.
    report.depthFrames = count("/camera/depth/image_raw") + count("/camera/depth_registered/image_raw");
    report.colourFrames = count("/camera/rgb/image_raw");
    // Compared with what the recorder took, not with what was played: colour left out above never
    // reached it and is not missed here.
    if (!whole || report.depthFrames != recorder.depthFrames() || report.colourFrames != recorder.colourFrames()) {
        error = out + " did not read back whole (" + std::to_string(report.depthFrames) + " of " +
                std::to_string(recorder.depthFrames()) + " depth images); it is removed";
        std::remove(out.c_str());
        return false;
    }
    return true;
}

}  // namespace RecordingConversion
