/*
 * Records generated frames through OpenNI itself: mock depth and colour nodes are set up from a
 * RecordingSpec, handed to a recorder, then given data frame by frame. A single flag carries the
 * first failure past the remaining setup and frames to the releases at the end, and the error text
 * names the step that was refused. The buffers are sized once from the spec, and its callbacks
 * fill them anew for each frame. The synthetic scene is just such a spec with its callbacks filled
 * in.
 */
#include "RecordingWriter.h"

#include "SyntheticScene.h"

#include <XnPropNames.h>

#include <algorithm>
#include <sstream>

namespace {

// Turns a status into a bool so that steps can be chained with &&. The error is touched only on
// failure, and the chain stops there, so it holds the first refused step.
bool check(XnStatus status, const char* step, std::string& error) {
    if (status == XN_STATUS_OK) return true;
    std::ostringstream out;
    out << step << ": " << xnGetStatusString(status);
    error = out.str();
    return false;
}

// What the recorder needs before it accepts a mock map generator: the mirror capability
// and the list of supported output modes.
bool prepareMapNode(xn::MapGenerator& node, const XnMapOutputMode& mode, std::string& error) {
    // The order matters: the capability is declared before the mirror value, and the mode is
    // listed before it is selected. The count of 1 matches the single mode passed by its size.
    return check(node.SetIntProperty(XN_CAPABILITY_MIRROR, 1), "mirror capability", error) &&
           check(node.SetIntProperty(XN_PROP_MIRROR, 0), "mirror", error) &&
           check(node.SetIntProperty(XN_PROP_SUPPORTED_MAP_OUTPUT_MODES_COUNT, 1), "mode count", error) &&
           check(node.SetGeneralProperty(XN_PROP_SUPPORTED_MAP_OUTPUT_MODES, sizeof(mode), &mode), "modes", error) &&
           check(node.SetMapOutputMode(mode), "output mode", error);
}

}  // namespace

// A format not listed is sized as three bytes a pixel, like RGB24.
int bytesPerImagePixel(XnPixelFormat format) {
    switch (format) {
        case XN_PIXEL_FORMAT_RGB24: return 3;
        case XN_PIXEL_FORMAT_YUV422: return 2;
        case XN_PIXEL_FORMAT_GRAYSCALE_8_BIT: return 1;
        case XN_PIXEL_FORMAT_GRAYSCALE_16_BIT: return 2;
        default: return 3;
    }
}

bool writeRecording(const std::string& path, const RecordingSpec& spec, std::string& error) {
    xn::Context context;
    if (!check(context.Init(), "context", error)) return false;

    const XnUInt32 fps = static_cast<XnUInt32>(spec.framesPerSecond);
    xn::MockDepthGenerator depth;
    xn::MockImageGenerator image;
    xn::Recorder recorder;
    // From here on failures go into ok instead of returning, so the releases at the end are
    // reached.
    bool ok = check(recorder.Create(context), "recorder", error) &&
              check(recorder.SetDestination(XN_RECORD_MEDIUM_FILE, path.c_str()), "destination", error);

    std::vector<XnDepthPixel> depthData;
    std::vector<XnUInt8> imageData;
    if (ok && spec.depth.enabled) {
        XnMapOutputMode mode = {static_cast<XnUInt32>(spec.depth.width), static_cast<XnUInt32>(spec.depth.height), fps};
        // Horizontal, then vertical angle, in radians: about 58 and 45 degrees.
        XnFieldOfView fov = {1.0144686707507438, 0.78980943449644714};
        ok = check(depth.Create(context, "Depth1"), "depth node", error) && prepareMapNode(depth, mode, error) &&
             check(depth.SetIntProperty(XN_PROP_DEVICE_MAX_DEPTH, spec.deviceMaxDepth), "max depth", error) &&
             check(depth.SetGeneralProperty(XN_PROP_FIELD_OF_VIEW, sizeof(fov), &fov), "field of view", error);
        if (ok && spec.depthCropping.bEnabled) {
            ok = check(depth.SetIntProperty(XN_CAPABILITY_CROPPING, 1), "cropping capability", error) &&
                 check(depth.SetGeneralProperty(XN_PROP_CROPPING, sizeof(spec.depthCropping), &spec.depthCropping),
                       "cropping", error);
        }
        // The node joins the recording only after its mode, maximum depth, field of view and
        // cropping are set.
        ok = ok && check(recorder.AddNodeToRecording(depth, XN_CODEC_UNCOMPRESSED), "record depth", error);
        // The output mode keeps the full size, but each frame's data covers just the cropped
        // window: a 100 x 80 crop gives 8000 samples, or 16000 bytes.
        const int w = spec.depthCropping.bEnabled ? spec.depthCropping.nXSize : spec.depth.width;
        const int h = spec.depthCropping.bEnabled ? spec.depthCropping.nYSize : spec.depth.height;
        depthData.resize(static_cast<std::size_t>(w) * h);
    }
    if (ok && spec.image.enabled) {
        XnMapOutputMode mode = {static_cast<XnUInt32>(spec.image.width), static_cast<XnUInt32>(spec.image.height), fps};
        ok = check(image.Create(context, "Image1"), "image node", error) && prepareMapNode(image, mode, error) &&
             check(image.SetPixelFormat(spec.imageFormat), "pixel format", error) &&
             check(recorder.AddNodeToRecording(image, XN_CODEC_UNCOMPRESSED), "record image", error);
        imageData.resize(static_cast<std::size_t>(spec.image.width) * spec.image.height *
                         bytesPerImagePixel(spec.imageFormat));
    }

    for (int frame = 0; ok && frame < spec.frameCount; ++frame) {
        const XnUInt32 frameId = static_cast<XnUInt32>(frame + 1);
        // Computed from the frame number, with the multiplication first, so rounding does not add
        // up: at 30 frames a second, frames 1, 2 and 3 fall at 33333, 66666 and 100000
        // microseconds.
        const XnUInt64 timestamp = static_cast<XnUInt64>(frame) * 1000000ULL / fps;
        if (spec.depth.enabled) {
            // The buffer still holds the previous frame, so it is cleared for callbacks that set
            // only some samples.
            std::fill(depthData.begin(), depthData.end(), 0);
            if (spec.depthFrame) spec.depthFrame(frame, depthData);
            ok = check(depth.SetData(frameId, timestamp, static_cast<XnUInt32>(depthData.size() * sizeof(XnDepthPixel)),
                                     depthData.data()),
                       "depth frame", error);
        }
        if (ok && spec.image.enabled) {
            std::fill(imageData.begin(), imageData.end(), 0);
            if (spec.imageFrame) spec.imageFrame(frame, imageData);
            // With an offset of 5000, frame 1 at 30 frames a second has depth at 33333 and colour
            // at 38333, under the same frame ID.
            ok = check(image.SetData(frameId, timestamp + spec.imageTimestampOffsetMicros,
                                     static_cast<XnUInt32>(imageData.size()), imageData.data()),
                       "image frame", error);
        }
        // Called once a frame, after each enabled node has its new data.
        ok = ok && check(recorder.Record(), "record", error);
    }
    // The recorder goes first, while its nodes and context still exist, because closing the file
    // is what writes the ends playback needs.
    recorder.Release();
    image.Release();
    depth.Release();
    context.Release();
    return ok;
}

// The 320 x 240 in both callbacks must equal the spec's default stream sizes, since the buffers
// are sized from those. The frame count can be changed afterwards: the callbacks take only a frame
// number.
RecordingSpec syntheticSceneRecording(int frameCount) {
    RecordingSpec spec;
    spec.frameCount = frameCount;
    spec.deviceMaxDepth = SyntheticScene::kDeviceMaxDepth;
    spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
        SyntheticScene::renderDepth(frame, 320, 240, depth.data());
    };
    spec.imageFrame = [](int frame, std::vector<XnUInt8>& image) {
        SyntheticScene::renderColour(frame, 320, 240, image.data());
    };
    return spec;
}
