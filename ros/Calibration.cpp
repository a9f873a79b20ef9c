/*
 * Holds one calibration read through camera_info_manager and hands it out as a ROS message or as
 * intrinsics. load() comes first, and fits() has to say true before info() or intrinsics() is
 * used, since those two read the loaded message without checking that there is one.
 */
#include "Calibration.h"

#include <camera_info_manager/camera_info_manager.h>
#include <ofLog.h>

namespace {
const char* const kLogName = "depthview_ros";
}  // namespace

// Defined here, where CameraInfoManager is a complete type: the header just declares it, and the
// unique_ptr's destructor needs the full class.
Calibration::Calibration() = default;
Calibration::~Calibration() = default;

bool Calibration::load(ros::NodeHandle node, const std::string& name, const std::string& given) {
    // No URL is not a failure: held stays false, so fits() answers no.
    if (given.empty()) return true;
    url = given;
    manager = std::make_unique<camera_info_manager::CameraInfoManager>(node, name);
    if (!manager->validateURL(url) || !manager->loadCameraInfo(url) || !manager->isCalibrated()) {
        ofLogWarning(kLogName) << "cannot read the calibration " << url << " (camera_info_manager said why above); "
                               << "the " << name << " camera keeps its field of view";
        return false;
    }
    loaded = manager->getCameraInfo();
    held = true;
    ofLogNotice(kLogName) << "the " << name << " camera's calibration comes from " << url << " (" << loaded.width << " x "
                          << loaded.height << ")";
    return true;
}

bool Calibration::fits(int width, int height) {
    if (!held) return false;
    if (static_cast<int>(loaded.width) == width && static_cast<int>(loaded.height) == height) return true;
    // One warning for the life of the object, whatever sizes are asked about later.
    if (!toldOfSize) {
        toldOfSize = true;
        ofLogWarning(kLogName) << "the calibration " << url << " is for " << loaded.width << " x " << loaded.height
                               << " images, not " << width << " x " << height << "; the field of view's camera is used";
    }
    return false;
}

sensor_msgs::CameraInfo Calibration::info(const std_msgs::Header& header) const {
    sensor_msgs::CameraInfo info = loaded;
    info.header = header;
    return info;
}

CameraIntrinsics Calibration::intrinsics() const {
    CameraIntrinsics camera;
    camera.width = static_cast<int>(loaded.width);
    camera.height = static_cast<int>(loaded.height);
    // K is a 3 x 3 matrix stored row by row: fx 0 cx, 0 fy cy, 0 0 1.
    camera.fx = loaded.K[0];
    camera.fy = loaded.K[4];
    camera.cx = loaded.K[2];
    camera.cy = loaded.K[5];
    return camera;
}
