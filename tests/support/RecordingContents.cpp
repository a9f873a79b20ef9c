/*
 * Gathers each frame the player delivers into the list of its stream, depth or colour, copying its
 * bytes and timestamp. The size kept for a stream is that of its last frame; a failed status
 * leaves the error text.
 */
#include "RecordingContents.h"

#include "PlaybackCheck.h"

RecordingContents RecordingContents::read(const std::string& path) {
    RecordingContents contents;
    const XnStatus status = playEachFrame(path, [&](bool depth, const xn::MapMetaData& data) {
        (depth ? contents.depthWidth : contents.colourWidth) = static_cast<int>(data.XRes());
        (depth ? contents.depthHeight : contents.colourHeight) = static_cast<int>(data.YRes());
        Frame frame;
        frame.timestamp = data.Timestamp();
        frame.bytes.assign(data.Data(), data.Data() + data.DataSize());
        (depth ? contents.depth : contents.colour).push_back(std::move(frame));
    });
    contents.opened = status == XN_STATUS_OK;
    if (!contents.opened) contents.error = xnGetStatusString(status);
    return contents;
}
