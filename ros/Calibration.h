#pragma once
// A camera's calibration from a camera_info URL (file:///..., package://..., as
// camera_info_manager reads them; the openni drivers' rgb_camera_info_url and
// depth_camera_info_url): camera_info carries it as loaded, and the clouds take its K.
// Without one, or for images of another size, the camera of the sensor's field of view.
#include <CameraIntrinsics.h>

#include <ros/node_handle.h>
#include <sensor_msgs/CameraInfo.h>

#include <memory>
#include <string>

namespace camera_info_manager {
class CameraInfoManager;
}

class Calibration {
public:
    Calibration();
    ~Calibration();
    // Loads `url` for the camera `name` (its set_camera_info service under `node`); an
    // empty URL loads nothing. False, with a warning line, when the URL cannot be read.
    bool load(ros::NodeHandle node, const std::string& name, const std::string& url);
    // Whether it holds a calibration for images of width x height (said once when it
    // holds one of another size).
    bool fits(int width, int height);
    // The loaded camera_info under `header`; its K as intrinsics, for the points.
    sensor_msgs::CameraInfo info(const std_msgs::Header& header) const;
    CameraIntrinsics intrinsics() const;

private:
    std::unique_ptr<camera_info_manager::CameraInfoManager> manager;
    sensor_msgs::CameraInfo loaded;
    std::string url;
    bool held = false, toldOfSize = false;
};
