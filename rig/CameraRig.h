#pragma once
// The camera as robotics software describes it, whatever carries the messages (ROS 1's
// roscpp, ROS 2's DDS): the names of its frames, where the colour camera sits against the
// depth camera, where the camera is mounted, and each stream's pinhole model. The ROS
// programs fill their own message types from these values, so both say the same.
#include <CameraIntrinsics.h>

#include <string>
#include <vector>

namespace CameraRig {

// The camera's frames: link -> depth frame -> depth optical frame, and link -> rgb frame
// (`baselineMetres` to the right, -y in ROS's body convention) -> rgb optical frame.
struct FrameNames {
    std::string link, depth, depthOptical, rgb, rgbOptical;
    explicit FrameNames(const std::string& prefix);
};

// A place and a turn, as static_transform_publisher takes them: metres, then radians
// about z (yaw), y (pitch) and x (roll), in that order.
struct Mount {
    double x = 0, y = 0, z = 0, yaw = 0, pitch = 0, roll = 0;
    // From "x y z yaw pitch roll" (or "x,y,z,yaw,pitch,roll"); false (and `mount`
    // unchanged) unless it is six finite numbers.
    static bool parse(const std::string& text, Mount& mount);
};

// One frame placed in another: a translation (metres) and a rotation (a unit quaternion).
struct Placement {
    std::string parent, child;
    double x = 0, y = 0, z = 0;
    double qx = 0, qy = 0, qz = 0, qw = 1;
};

// The camera's own frames; with a `parentFrame`, its link placed there at `mount` too.
std::vector<Placement> placements(const FrameNames& names, double baselineMetres, const std::string& parentFrame = "",
                                  const Mount& mount = Mount());

// A stream's camera as sensor_msgs/CameraInfo gives it: plumb_bob without distortion, K
// and P from the intrinsics, R the identity.
struct PinholeModel {
    unsigned width = 0, height = 0;
    const char* distortionModel = "plumb_bob";
    double d[5] = {0, 0, 0, 0, 0};
    double k[9] = {};
    double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double p[12] = {};
};
PinholeModel pinholeModel(const CameraIntrinsics& camera);

}  // namespace CameraRig
