#pragma once
// A frame set's streams recorded as MCAP with the ROS 2 profile: the ROS 2 node's topics
// (depth 16UC1, colour rgb8, both camera_infos, the registered topics while registered,
// /tf_static once), each as its ROS 2 message in CDR with its ros2msg schema, so Foxglove,
// ros2 bag and MCAP's own tools open the file.
#include "McapWriter.h"

#include <FoxgloveChannels.h>
#include <FrameSet.h>

#include <map>
#include <memory>
#include <string>

class McapRecorder {
public:
    // Stamps from the device's time after `originNanos`, not the clock's (before open()).
    void stampWithDeviceTime(std::int64_t originNanos) { channels.stampWithDeviceTime(originNanos); }
    // Creates `path`; false with the reason in `error` (it exists, say).
    bool open(const std::string& path, double baselineMetres, std::string& error,
              McapCompression compression = McapCompression::Zstd);
    // The set's new depth and colour; false once the file can take no more (a full disk).
    bool record(const FrameSet& frames);
    // The summary and footer; false when writing failed.
    bool close();
    const std::string& failure() const { return writer.failure(); }
    std::uint64_t depthFrames() const;
    std::uint64_t colourFrames() const;

private:
    McapWriter writer;
    FoxgloveChannels channels;
    std::map<int, std::uint16_t> channelIds;  // channel of FoxgloveChannels -> MCAP channel
};
