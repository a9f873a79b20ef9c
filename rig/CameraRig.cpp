#include "CameraRig.h"

#include <cmath>
#include <sstream>

namespace CameraRig {

FrameNames::FrameNames(const std::string& prefix)
    : link(prefix + "_link"),
      depth(prefix + "_depth_frame"),
      depthOptical(prefix + "_depth_optical_frame"),
      rgb(prefix + "_rgb_frame"),
      rgbOptical(prefix + "_rgb_optical_frame") {}

bool Mount::parse(const std::string& text, Mount& mount) {
    // Commas as well as spaces: a systemd unit splits an argument at its spaces.
    std::string spaced = text;
    for (char& c : spaced) {
        if (c == ',') c = ' ';
    }
    std::istringstream in(spaced);
    Mount read;
    if (!(in >> read.x >> read.y >> read.z >> read.yaw >> read.pitch >> read.roll)) return false;
    std::string rest;
    if (in >> rest) return false;
    for (double value : {read.x, read.y, read.z, read.yaw, read.pitch, read.roll}) {
        if (!std::isfinite(value)) return false;
    }
    mount = read;
    return true;
}

namespace {

Placement placed(const std::string& parent, const std::string& child, double y, bool optical) {
    Placement p;
    p.parent = parent;
    p.child = child;
    p.y = y;
    // A camera body frame (x forward, y left, z up) to its optical frame (x right, y
    // down, z forward): roll -90 degrees, then yaw -90 degrees.
    if (optical) {
        p.qx = -0.5;
        p.qy = 0.5;
        p.qz = -0.5;
        p.qw = 0.5;
    }
    return p;
}

}  // namespace

std::vector<Placement> placements(const FrameNames& names, double baselineMetres, const std::string& parentFrame,
                                  const Mount& mount) {
    std::vector<Placement> all = {placed(names.link, names.depth, 0.0, false), placed(names.depth, names.depthOptical, 0.0, true),
                                  placed(names.link, names.rgb, -baselineMetres, false),
                                  placed(names.rgb, names.rgbOptical, 0.0, true)};
    if (!parentFrame.empty()) {
        Placement link = placed(parentFrame, names.link, 0.0, false);
        link.x = mount.x;
        link.y = mount.y;
        link.z = mount.z;
        // Yaw about z, then pitch about the new y, then roll about the new x.
        const double cy = std::cos(mount.yaw / 2), sy = std::sin(mount.yaw / 2);
        const double cp = std::cos(mount.pitch / 2), sp = std::sin(mount.pitch / 2);
        const double cr = std::cos(mount.roll / 2), sr = std::sin(mount.roll / 2);
        link.qw = cr * cp * cy + sr * sp * sy;
        link.qx = sr * cp * cy - cr * sp * sy;
        link.qy = cr * sp * cy + sr * cp * sy;
        link.qz = cr * cp * sy - sr * sp * cy;
        all.push_back(link);
    }
    return all;
}

PinholeModel pinholeModel(const CameraIntrinsics& camera) {
    PinholeModel model;
    model.width = static_cast<unsigned>(camera.width);
    model.height = static_cast<unsigned>(camera.height);
    const double k[9] = {camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1};
    const double p[12] = {camera.fx, 0, camera.cx, 0, 0, camera.fy, camera.cy, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i) model.k[i] = k[i];
    for (int i = 0; i < 12; ++i) model.p[i] = p[i];
    return model;
}

}  // namespace CameraRig
