#pragma once
// One sensor's streams as a ROS 2 node puts them on DDS: a participant on the ROS domain
// that announces the node (ros_discovery_info), and a writer per topic under the node's
// namespace (DDS topic "rt" + the ROS name, ROS 2's type names and type hashes,
// little-endian CDR). A message is built only for a topic with a matched reader.
//
// QoS: reliable, transient local, keep last 1. Every ROS 2 profile reads it: the default
// (reliable, volatile), sensor data (best effort) and latched readers (transient local);
// a reader that joins late gets the newest sample at once. With history kept to the last
// sample a write never waits for a reader: a slow one misses samples, and neither the
// capture nor the other readers wait for it.
#include "CameraRig.h"
#include "CameraStatus.h"
#include "CompressedImages.h"
#include "PointCloud.h"
#include "StampClock.h"

#include <FrameSet.h>

#include <dds/dds.h>

#include <memory>
#include <string>
#include <vector>

class DdsCamera {
public:
    struct Settings {
        int domain = 0;
        std::string nodeNamespace = "/";  // "/" or "/kitchen"
        std::string nodeName = "depthview";
        std::string framePrefix = "camera";  // camera_depth_optical_frame, ...
        bool publishPoints = true;
        int jpegQuality = 80;
        CompressedImages::DepthCodec depthCodec = CompressedImages::DepthCodec::Png;
    };

    explicit DdsCamera(const Settings& settings);
    ~DdsCamera();
    // Empty once the participant and writers exist; otherwise what failed.
    const std::string& problem() const { return failure; }
    // The static transforms, once (transient local: late readers get them too).
    void publishTransforms(double baselineMetres, const std::string& parentFrame, const CameraRig::Mount& mount);
    // A frame set's new depth and colour, each to the topics that have readers.
    void publish(const FrameSet& frames);
    // The node's status on /diagnostics, with the stamps' offset and drift filled in here;
    // sent only while someone reads it.
    void publishStatus(CameraStatus::Reading reading);
    // Messages built per topic, for the line at the end.
    std::string counts() const;

    DdsCamera(const DdsCamera&) = delete;
    DdsCamera& operator=(const DdsCamera&) = delete;

private:
    struct Topic {
        std::string name;  // the ROS name, as ROS 2 tools list it
        dds_entity_t writer = 0;
        unsigned long long built = 0;
    };
    Topic& topic(const std::string& name, const dds_topic_descriptor_t* type, const char* rosType, bool absolute = false);
    void announceNode();
    bool wanted(const Topic& topic) const;
    void write(Topic& topic, const void* message);
    void publishDepth(const FrameSet& frames, std::int64_t nowNanos);
    void publishColour(const ColourFrame& colour, std::int64_t nowNanos);

    Settings settings;
    std::string nodeNamespace;  // "" for the root, else "/kitchen"
    CameraRig::FrameNames names;
    StampClock clock;
    PointCloud::Builder clouds;
    dds_entity_t participant = 0;
    dds_entity_t graphWriter = 0;
    std::vector<Topic> topics;  // reserved: the members below point into it
    Topic *depthImage = nullptr, *depthInfo = nullptr, *depthCompressed = nullptr, *depthPoints = nullptr;
    Topic *registeredImage = nullptr, *registeredInfo = nullptr, *registeredCompressed = nullptr,
          *registeredPoints = nullptr;
    Topic *rgbImage = nullptr, *rgbInfo = nullptr, *rgbCompressed = nullptr, *transforms = nullptr;
    Topic* diagnostics = nullptr;
    std::shared_ptr<const DepthFrame> lastDepth;
    std::shared_ptr<const ColourFrame> lastColour;
    std::string failure;
};
