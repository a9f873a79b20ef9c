#include "DdsCamera.h"

#include "messages.h"

#include <ofLog.h>

#include <chrono>
#include <cstring>
#include <sstream>

namespace {

const char* const kLogName = "depthview_ros2";

// ROS 2's DDS layers name a ROS topic /a/b as the DDS topic rt/a/b.
std::string ddsName(const std::string& rosName) { return "rt" + rosName; }

builtin_interfaces_msg_dds__Time_ now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    builtin_interfaces_msg_dds__Time_ stamp;
    stamp.sec = static_cast<std::int32_t>(nanos / 1000000000);
    stamp.nanosec = static_cast<std::uint32_t>(nanos % 1000000000);
    return stamp;
}

std_msgs_msg_dds__Header_ header(const builtin_interfaces_msg_dds__Time_& stamp, const std::string& frame) {
    std_msgs_msg_dds__Header_ h;
    h.stamp = stamp;
    h.frame_id = const_cast<char*>(frame.c_str());
    return h;
}

// The pixels stay the frame's: the message only points at them.
sensor_msgs_msg_dds__Image_ image(const std_msgs_msg_dds__Header_& h, unsigned width, unsigned height, const char* encoding,
                                  unsigned bytesPerPixel, const void* pixels) {
    sensor_msgs_msg_dds__Image_ m;
    m.header = h;
    m.width = width;
    m.height = height;
    m.encoding = const_cast<char*>(encoding);
    m.is_bigendian = 0;
    m.step = width * bytesPerPixel;
    m.data._length = m.data._maximum = m.step * height;
    m.data._buffer = static_cast<std::uint8_t*>(const_cast<void*>(pixels));
    m.data._release = false;
    return m;
}

sensor_msgs_msg_dds__CameraInfo_ cameraInfo(const std_msgs_msg_dds__Header_& h, const CameraIntrinsics& camera,
                                            CameraRig::PinholeModel& model) {
    model = CameraRig::pinholeModel(camera);
    sensor_msgs_msg_dds__CameraInfo_ m{};
    m.header = h;
    m.width = model.width;
    m.height = model.height;
    m.distortion_model = const_cast<char*>(model.distortionModel);
    m.d._length = m.d._maximum = 5;
    m.d._buffer = model.d;
    m.d._release = false;
    std::memcpy(m.k, model.k, sizeof m.k);
    std::memcpy(m.r, model.r, sizeof m.r);
    std::memcpy(m.p, model.p, sizeof m.p);
    return m;
}

}  // namespace

DdsCamera::DdsCamera(int domain, const std::string& ns, const std::string& framePrefix)
    : nodeNamespace(ns == "/" ? "" : ns), names(framePrefix) {
    participant = dds_create_participant(static_cast<dds_domainid_t>(domain), nullptr, nullptr);
    if (participant < 0) {
        failure = std::string("cannot join DDS domain ") + std::to_string(domain) + ": " + dds_strretcode(participant);
        return;
    }
    topics.reserve(8);
    depthImage = &topic("camera/depth/image_raw", &sensor_msgs_msg_dds__Image__desc);
    depthInfo = &topic("camera/depth/camera_info", &sensor_msgs_msg_dds__CameraInfo__desc);
    registeredImage = &topic("camera/depth_registered/image_raw", &sensor_msgs_msg_dds__Image__desc);
    registeredInfo = &topic("camera/depth_registered/camera_info", &sensor_msgs_msg_dds__CameraInfo__desc);
    rgbImage = &topic("camera/rgb/image_raw", &sensor_msgs_msg_dds__Image__desc);
    rgbInfo = &topic("camera/rgb/camera_info", &sensor_msgs_msg_dds__CameraInfo__desc);
    transforms = &topic("/tf_static", &tf2_msgs_msg_dds__TFMessage__desc, true);
}

DdsCamera::~DdsCamera() {
    if (participant > 0) dds_delete(participant);  // its topics and writers with it
}

DdsCamera::Topic& DdsCamera::topic(const std::string& name, const dds_topic_descriptor_t* type, bool absolute) {
    Topic t;
    t.name = absolute ? name : nodeNamespace + "/" + name;
    if (failure.empty()) {
        const dds_entity_t ddsTopic = dds_create_topic(participant, type, ddsName(t.name).c_str(), nullptr, nullptr);
        dds_qos_t* qos = dds_create_qos();
        // Not the writer default (100 ms): Cyclone leaves a default out of discovery, and some
        // ROS 2 implementations (@foxglove/rtps) take an endpoint without it for none.
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_MSECS(50));
        dds_qset_durability(qos, DDS_DURABILITY_TRANSIENT_LOCAL);
        dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 1);
        t.writer = ddsTopic < 0 ? ddsTopic : dds_create_writer(participant, ddsTopic, qos, nullptr);
        dds_delete_qos(qos);
        if (t.writer < 0) failure = "cannot write the topic " + t.name + ": " + dds_strretcode(t.writer);
    }
    topics.push_back(t);
    return topics.back();
}

bool DdsCamera::wanted(Topic& t) const {
    dds_publication_matched_status_t status;
    return t.writer > 0 && dds_get_publication_matched_status(t.writer, &status) == DDS_RETCODE_OK && status.current_count > 0;
}

void DdsCamera::write(Topic& t, const void* message) {
    const dds_return_t written = dds_write(t.writer, message);
    if (written == DDS_RETCODE_OK) {
        ++t.built;
    } else {
        ofLogWarning(kLogName) << "a message on " << t.name << " was not sent: " << dds_strretcode(written);
    }
}

void DdsCamera::publishTransforms(double baselineMetres, const std::string& parentFrame, const CameraRig::Mount& mount) {
    const std::vector<CameraRig::Placement> placed = CameraRig::placements(names, baselineMetres, parentFrame, mount);
    const builtin_interfaces_msg_dds__Time_ stamp = now();
    std::vector<geometry_msgs_msg_dds__TransformStamped_> each(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const CameraRig::Placement& p = placed[i];
        each[i].header = header(stamp, p.parent);
        each[i].child_frame_id = const_cast<char*>(p.child.c_str());
        each[i].transform.translation = {p.x, p.y, p.z};
        each[i].transform.rotation = {p.qx, p.qy, p.qz, p.qw};
    }
    tf2_msgs_msg_dds__TFMessage_ message;
    message.transforms._length = message.transforms._maximum = static_cast<std::uint32_t>(each.size());
    message.transforms._buffer = each.data();
    message.transforms._release = false;
    write(*transforms, &message);
}

void DdsCamera::publish(const FrameSet& frames) {
    // One stamp for the set: its depth and colour were taken together.
    const builtin_interfaces_msg_dds__Time_ stamp = now();
    CameraRig::PinholeModel model;
    if (frames.depth) {
        const DepthFrame& depth = *frames.depth;
        Topic& imageTopic = depth.registered ? *registeredImage : *depthImage;
        Topic& infoTopic = depth.registered ? *registeredInfo : *depthInfo;
        const std_msgs_msg_dds__Header_ h = header(stamp, depth.registered ? names.rgbOptical : names.depthOptical);
        if (wanted(imageTopic)) {
            const auto m = image(h, depth.millimetres.getWidth(), depth.millimetres.getHeight(), "16UC1", 2,
                                 depth.millimetres.getPixels());
            write(imageTopic, &m);
        }
        if (wanted(infoTopic)) {
            CameraIntrinsics camera = depth.intrinsics;
            camera.width = depth.millimetres.getWidth();
            camera.height = depth.millimetres.getHeight();
            const auto m = cameraInfo(h, camera, model);
            write(infoTopic, &m);
        }
    }
    if (frames.colour) {
        const ColourFrame& colour = *frames.colour;
        const std_msgs_msg_dds__Header_ h = header(stamp, names.rgbOptical);
        if (wanted(*rgbImage)) {
            const auto m = image(h, colour.rgb.getWidth(), colour.rgb.getHeight(), "rgb8", 3, colour.rgb.getPixels());
            write(*rgbImage, &m);
        }
        if (wanted(*rgbInfo)) {
            CameraIntrinsics camera = colour.intrinsics;
            camera.width = colour.rgb.getWidth();
            camera.height = colour.rgb.getHeight();
            const auto m = cameraInfo(h, camera, model);
            write(*rgbInfo, &m);
        }
    }
}

std::string DdsCamera::counts() const {
    std::ostringstream line;
    line << "messages built:";
    for (const Topic& t : topics) line << " " << t.name << " " << t.built << (&t == &topics.back() ? "" : ",");
    return line.str();
}
