/*
 * Creates an ONI file by feeding frames to OpenNI's recorder through mock nodes. open() sets up
 * the context, the recorder and a node for each stream marked present; every write then places a
 * frame in its node and has record() write it out. Both writes take their frame size from the
 * stream descriptions open() stored, so open() must have succeeded with that stream present.
 * close() ends the file and also cleans up after a failed open().
 */
#include "OniFileWriter.h"

#include <XnPropNames.h>

#include <sys/stat.h>

namespace {

// A sensor's deepest reading, as PrimeSense's report it: the grey scale runs to it.
constexpr XnUInt64 kDeviceMaxDepth = 10000;

// Touches `error` only on failure, so a chain joined with && stops at the first refused step and
// keeps that step's name and OpenNI's reason.
bool succeeded(XnStatus status, const char* step, std::string& error) {
    if (status == XN_STATUS_OK) return true;
    error = std::string(step) + ": " + xnGetStatusString(status);
    return false;
}

// What OpenNI's recorder wants of a mock map node before it takes it: the mirror
// capability, the list of modes and the mode.
bool prepare(xn::MapGenerator& node, const OniStream& stream, std::string& error) {
    XnMapOutputMode mode{static_cast<XnUInt32>(stream.width), static_cast<XnUInt32>(stream.height),
                         static_cast<XnUInt32>(stream.framesPerSecond)};
    // The order matters: the mirror capability comes before the mirror value, and the one
    // supported mode is listed before it is selected.
    return succeeded(node.SetIntProperty(XN_CAPABILITY_MIRROR, 1), "the mirror capability", error) &&
           succeeded(node.SetIntProperty(XN_PROP_MIRROR, 0), "the mirror", error) &&
           succeeded(node.SetIntProperty(XN_PROP_SUPPORTED_MAP_OUTPUT_MODES_COUNT, 1), "the mode count", error) &&
           succeeded(node.SetGeneralProperty(XN_PROP_SUPPORTED_MAP_OUTPUT_MODES, sizeof mode, &mode), "the modes", error) &&
           succeeded(node.SetMapOutputMode(mode), "the output mode", error);
}

}  // namespace

bool OniFileWriter::open(const std::string& path, const OniStream& depthIn, const OniStream& colourIn, std::string& error) {
    struct stat existing;
    // Checked before anything is created, so the removal after a failed setup below concerns a
    // path that was free when open() began.
    if (stat(path.c_str(), &existing) == 0) {
        error = "the file exists, and is not overwritten";
        return false;
    }
    depthStream = depthIn;
    colourStream = colourIn;
    if (!succeeded(context.Init(), "OpenNI", error) || !succeeded(recorder.Create(context), "OpenNI's recorder", error) ||
        !succeeded(recorder.SetDestination(XN_RECORD_MEDIUM_FILE, path.c_str()), "the file", error)) {
        close();
        return false;
    }
    opened = true;
    bool fine = true;
    if (depthStream.present) {
        fine = succeeded(depth.Create(context, "Depth1"), "the depth node", error) && prepare(depth, depthStream, error) &&
               succeeded(depth.SetIntProperty(XN_PROP_DEVICE_MAX_DEPTH, kDeviceMaxDepth), "the depth range", error);
        // An unknown field of view is 0, and the property is then left unset rather than recorded
        // as 0.
        if (fine && depthStream.horizontalFieldOfView > 0 && depthStream.verticalFieldOfView > 0) {
            const XnFieldOfView view{depthStream.horizontalFieldOfView, depthStream.verticalFieldOfView};
            fine = succeeded(depth.SetGeneralProperty(XN_PROP_FIELD_OF_VIEW, sizeof view, &view), "the field of view", error);
        }
        fine = fine && succeeded(recorder.AddNodeToRecording(depth, XN_CODEC_16Z), "recording depth", error);
    }
    if (fine && colourStream.present) {
        fine = succeeded(image.Create(context, "Image1"), "the colour node", error) && prepare(image, colourStream, error) &&
               succeeded(image.SetPixelFormat(XN_PIXEL_FORMAT_RGB24), "the colour format", error) &&
               succeeded(recorder.AddNodeToRecording(image, XN_CODEC_UNCOMPRESSED), "recording colour", error);
    }
    if (!fine) {
        // The recorder lets go of the file before it is deleted.
        close();
        std::remove(path.c_str());
    }
    return fine;
}

bool OniFileWriter::writeDepth(std::uint32_t frameId, std::uint64_t timestampMicros, const std::uint16_t* millimetres,
                               std::string& error) {
    // Widened before multiplying, so the product is not computed in int: 640 x 480 x 2 bytes is
    // 614400. `millimetres` must hold that many bytes.
    const auto bytes = static_cast<XnUInt32>(static_cast<std::size_t>(depthStream.width) * depthStream.height * sizeof(XnDepthPixel));
    return succeeded(depth.SetData(frameId, timestampMicros, bytes, millimetres), "a depth frame", error) && record(error);
}

bool OniFileWriter::writeColour(std::uint32_t frameId, std::uint64_t timestampMicros, const std::uint8_t* rgb, std::string& error) {
    // Three bytes a pixel: 640 x 480 gives 921600.
    const auto bytes = static_cast<XnUInt32>(static_cast<std::size_t>(colourStream.width) * colourStream.height * 3);
    return succeeded(image.SetData(frameId, timestampMicros, bytes, rgb), "a colour frame", error) && record(error);
}

bool OniFileWriter::record(std::string& error) { return succeeded(recorder.Record(), "writing a frame", error); }

void OniFileWriter::close() {
    // The recorder goes first, while the nodes and context it uses still exist. This can run more
    // than once, since the destructor calls it too.
    recorder.Release();
    image.Release();
    depth.Release();
    context.Release();
    opened = false;
}
