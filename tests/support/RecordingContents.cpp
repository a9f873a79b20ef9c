#include "RecordingContents.h"

namespace {

void take(const xn::OutputMetaData& data, XnUInt32& lastId, std::vector<RecordingContents::Frame>& into) {
    if (data.FrameID() == lastId || data.Data() == nullptr) return;
    lastId = data.FrameID();
    RecordingContents::Frame frame;
    frame.timestamp = data.Timestamp();
    frame.bytes.assign(data.Data(), data.Data() + data.DataSize());
    into.push_back(std::move(frame));
}

}  // namespace

RecordingContents RecordingContents::read(const std::string& path) {
    RecordingContents contents;
    xn::Context context;
    xn::Player player;
    XnStatus status = context.Init();
    if (status == XN_STATUS_OK) status = context.OpenFileRecording(path.c_str(), player);
    if (status != XN_STATUS_OK) {
        contents.error = xnGetStatusString(status);
        return contents;
    }
    contents.opened = true;
    player.SetRepeat(FALSE);
    player.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);
    xn::DepthGenerator depth;
    xn::ImageGenerator image;
    context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth);
    context.FindExistingNode(XN_NODE_TYPE_IMAGE, image);
    xn::DepthMetaData depthData;
    xn::ImageMetaData imageData;
    XnUInt32 lastDepth = 0, lastImage = 0;
    // The wait that reaches the end may still have brought a last frame: each stream is
    // looked at once more after it.
    for (bool more = true; more;) {
        more = context.WaitAnyUpdateAll() == XN_STATUS_OK;
        if (depth.IsValid()) {
            depth.GetMetaData(depthData);
            contents.depthWidth = static_cast<int>(depthData.XRes());
            contents.depthHeight = static_cast<int>(depthData.YRes());
            take(depthData, lastDepth, contents.depth);
        }
        if (image.IsValid()) {
            image.GetMetaData(imageData);
            contents.colourWidth = static_cast<int>(imageData.XRes());
            contents.colourHeight = static_cast<int>(imageData.YRes());
            take(imageData, lastImage, contents.colour);
        }
    }
    image.Release();
    depth.Release();
    player.Release();
    context.Release();
    return contents;
}
