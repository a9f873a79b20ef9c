/*
 * Writes frame sets to an MCAP file: `open` registers a channel for each kept stream and notes the
 * writer's id for it in `channelIds`, and `record` sends each encoded message to the id found
 * there. So `open` must succeed before `record`, and `close` comes last. The frame counts are
 * asked of the writer, not kept here.
 */
#include "McapRecorder.h"

namespace {
// What a recording holds: the raw streams and their cameras (the compressed topics and
// clouds are made from these when wanted).
bool recorded(int channel) {
    // Used twice, so that both agree: `open` registers these channels, and `record` passes this
    // function to `encode`.
    switch (channel) {
        case FoxgloveChannels::kDepthImage:
        case FoxgloveChannels::kDepthInfo:
        case FoxgloveChannels::kRgbImage:
        case FoxgloveChannels::kRgbInfo:
        case FoxgloveChannels::kRegisteredImage:
        case FoxgloveChannels::kRegisteredInfo:
        case FoxgloveChannels::kTransforms:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool McapRecorder::open(const std::string& path, double baselineMetres, std::string& error, McapCompression compression) {
    if (!writer.open(path, "ros2", error, compression)) return false;
    std::map<std::string, std::uint16_t> schemas;
    for (const FoxgloveChannel& c : FoxgloveChannels::all()) {
        if (!recorded(c.id)) continue;
        // Channels with the same schema name share one schema in the file, added for the first of
        // them.
        auto schema = schemas.find(c.schemaName);
        if (schema == schemas.end()) schema = schemas.emplace(c.schemaName, writer.addSchema(c.schemaName, "ros2msg", c.schema)).first;
        channelIds[c.id] = writer.addChannel(schema->second, c.topic, "cdr");
    }
    const auto transforms = channels.transforms(baselineMetres);
    writer.write(channelIds[FoxgloveChannels::kTransforms], transforms->stampNanos, transforms->cdr.data(), transforms->cdr.size());
    if (!writer.failure().empty()) {
        error = writer.failure();
        return false;
    }
    return true;
}

bool McapRecorder::record(const FrameSet& frames) {
    for (const auto& message : channels.encode(frames, recorded)) {
        // The first failed write ends it; the rest of this frame set is not written.
        if (!writer.write(channelIds[message->channel], message->stampNanos, message->cdr.data(), message->cdr.size())) return false;
    }
    return true;
}

bool McapRecorder::close() { return writer.close(); }

std::uint64_t McapRecorder::depthFrames() const {
    const auto count = [this](int channel) {
        const auto found = channelIds.find(channel);
        return found == channelIds.end() ? 0 : writer.messages(found->second);
    };
    // Messages on both topics are added: 10 and 5 give 15. A channel without an id counts as 0.
    return count(FoxgloveChannels::kDepthImage) + count(FoxgloveChannels::kRegisteredImage);
}

std::uint64_t McapRecorder::colourFrames() const {
    const auto found = channelIds.find(FoxgloveChannels::kRgbImage);
    return found == channelIds.end() ? 0 : writer.messages(found->second);
}
