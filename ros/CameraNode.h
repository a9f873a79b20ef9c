#pragma once
// One sensor (or recording) as a ROS depth camera: the capture library's frame sets
// published under the node's namespace, each topic's message built only while the topic
// has a subscriber.
#include "Calibration.h"
#include "FrameMessages.h"
#include "StampClock.h"

#include <SensorCapture.h>
#include <SensorRecovery.h>

#include <ros/ros.h>

#include <memory>
#include <string>
#include <vector>

class CameraNode {
public:
    struct Settings {
        std::string config;     // an OpenNI configuration; empty: the shipped one
        std::string recording;  // a recording to play instead of a sensor
        std::string device;     // a serial or an index, of several sensors
        std::string framePrefix = "camera";
        // The optical frames' ids where given (the openni drivers' depth_frame_id and
        // rgb_frame_id); else PREFIX_depth_optical_frame and PREFIX_rgb_optical_frame.
        std::string depthFrameId, rgbFrameId;
        bool depthRegistration = false;
        bool publishPoints = true;
        int jpegQuality = 80;
        // PNG by default: every compressedDepth subscriber reads it; RVL is faster, for
        // Noetic's and ROS 2's.
        CompressedImages::DepthCodec depthCodec = CompressedImages::DepthCodec::Png;
        // Where the sensor stands: camera_link in `parentFrame` at `mount` (none when
        // the parent is empty), so the clouds of several sensors meet in one frame.
        std::string parentFrame;
        FrameMessages::Mount mount;
        // Calibrations (camera_info_manager's URLs); empty: the field of view's camera.
        std::string depthCameraInfoUrl, rgbCameraInfoUrl;
    };

    CameraNode(ros::NodeHandle& node, const Settings& settings);
    // Opens the source; false when no stream is live (the capture has said why).
    bool open();
    // Publishes until ROS shuts down.
    void run();
    // What open() opened: "the recording FILE", or "sensor N, NAME (serial S)".
    std::string source() const;
    // How many messages each topic has had built, as one line.
    std::string counts() const;

private:
    struct Topic {
        std::string name;
        std::string type;  // "sensor_msgs/Image"
        ros::Publisher publisher;
        unsigned long long built = 0;
        // An empty publisher (advertised after a quit signal shut ROS down) takes nothing:
        // roscpp would stop the program (SIGTRAP) on a publish to it.
        bool wanted() const { return publisher && publisher.getNumSubscribers() > 0; }
        template <class Message, class Make>
        void publish(Make make) {
            if (!wanted()) return;
            const Message message = make();
            publisher.publish(message);
            ++built;
        }
    };
    template <class Message>
    Topic& advertise(const std::string& name);
    void publishFrames(const FrameSet& frames);
    std_msgs::Header header(const std::string& frame, std::uint64_t deviceMicros, std::int64_t nowNanos);

    ros::NodeHandle& node;
    Settings settings;
    FrameMessages::FrameNames names;
    // The source; replaced by a new capture of the same sensor after an unplug, and null
    // while it is away.
    std::unique_ptr<SensorCapture> capture;
    std::unique_ptr<SensorRecovery> recovery;
    std::string hardwareId;  // the serial (or recording) opened first, for /diagnostics
    std::unique_ptr<SensorCapture> openCapture(const DeviceChoice* choice);
    StampClock clock;
    std::vector<Topic> topics;  // reserved up front: the references below stay valid
    Topic *depthImage = nullptr, *depthInfo = nullptr, *depthCompressed = nullptr, *depthPoints = nullptr;
    Topic *rgbImage = nullptr, *rgbInfo = nullptr, *rgbCompressed = nullptr;
    Topic *registeredImage = nullptr, *registeredInfo = nullptr, *registeredCompressed = nullptr,
          *registeredPoints = nullptr;
    ros::Publisher staticTransforms;
    // Once a second, from run(): NodeDiagnostics.h.
    ros::Publisher diagnostics;
    unsigned long long frameSetsTaken = 0, frameSetsMissed = 0;
    void publishDiagnostics();
    // The frames last published, so a stream that did not change is not sent again.
    std::shared_ptr<const DepthFrame> lastDepth;
    bool toldOfUnknownCamera = false;
    PointCloud::Writer cloudWriter;
    Calibration depthCalibration, rgbCalibration;
    std::shared_ptr<const ColourFrame> lastColour;
};
