/*
 * Sends a camera's frames, transforms and status as ROS 2 messages over DDS. The constructor joins
 * the domain, makes the writers through topic() and then announces the node; the first error stays
 * in `failure` and stops further DDS entities from being made, so a caller checks problem() before
 * publishing. publish() passes on only frames that differ from the last ones, and publishDepth()
 * and publishColour() ask wanted() before they build a message and hand it to write(). Messages
 * point into frames and local buffers, so those must live until write() returns. One clock stamps
 * both streams and supplies the figures publishStatus() adds.
 */
#include "DdsCamera.h"

#include "Ros2Messages.h"
#include "TypeDescriptions.h"

#include <CompressedImages.h>
#include <PointCloud.h>
#include <ofLog.h>

#include <cstring>
#include <sstream>

namespace {

const char* const kLogName = "depthview_ros2";

// ROS 2's DDS layers name a ROS topic /a/b as the DDS topic rt/a/b.
std::string ddsName(const std::string& rosName) { return "rt" + rosName; }

// A sequence over elements that stay their owner's.
template <class Sequence, class Element>
void pointAt(Sequence& sequence, const Element* elements, std::size_t count) {
    sequence._length = sequence._maximum = static_cast<std::uint32_t>(count);
    sequence._buffer = const_cast<Element*>(elements);
    // Marks the buffer as borrowed: Cyclone's own freeing of a sample must not free memory that
    // belongs to a vector or a frame.
    sequence._release = false;
}

rmw_dds_common_msg_dds__Gid_ gidOf(dds_entity_t entity) {
    // Zeroed first, so a call that fills nothing leaves a gid of zeros rather than stray stack
    // bytes.
    dds_guid_t guid{};
    dds_get_guid(entity, &guid);
    rmw_dds_common_msg_dds__Gid_ gid;
    static_assert(sizeof gid.data == sizeof guid.v, "a ROS 2 gid is a DDS GUID");
    std::memcpy(gid.data, guid.v, sizeof gid.data);
    return gid;
}

// What ROS 2's DDS layers put in an endpoint's USER_DATA: its type's hash.
void setTypeHash(dds_qos_t* qos, const char* rosType) {
    // The hash is worked out from the type's description under its ROS name, such as
    // sensor_msgs/msg/Image, not the DDS type name. The closing ';' ends the key=value pair.
    const std::string userData = "typehash=" + TypeHash::of(rosType, TypeDescriptions::all()) + ";";
    dds_qset_userdata(qos, userData.data(), userData.size());
}

}  // namespace

// The root namespace is held as "" because topic() adds a '/' itself: with "/" kept, a name would
// come out as //camera/rgb/image_raw.
DdsCamera::DdsCamera(const Settings& chosen)
    : settings(chosen), nodeNamespace(chosen.nodeNamespace == "/" ? "" : chosen.nodeNamespace), names(chosen.framePrefix) {
    // As ROS 2 participants say: the security enclave their nodes are in.
    dds_qos_t* qos = dds_create_qos();
    static const char kEnclave[] = "enclave=/;";
    // One less than sizeof leaves out the terminating NUL: 10 of the array's 11 bytes are sent.
    dds_qset_userdata(qos, kEnclave, sizeof kEnclave - 1);
    participant = dds_create_participant(static_cast<dds_domainid_t>(settings.domain), qos, nullptr);
    dds_delete_qos(qos);
    // Cyclone returns a handle above zero or a negative error code. On this early return the topic
    // pointers are still null, so nothing may be published afterwards.
    if (participant < 0) {
        failure = "cannot join DDS domain " + std::to_string(settings.domain) + ": " + dds_strretcode(participant);
        return;
    }
    // The pointers set below go into this vector, so it must not reallocate. There are 13 topic()
    // calls; adding another means raising this number too, or the earlier pointers dangle.
    topics.reserve(13);
    const auto* imageType = &sensor_msgs_msg_dds__Image__desc;
    const auto* infoType = &sensor_msgs_msg_dds__CameraInfo__desc;
    const auto* compressedType = &sensor_msgs_msg_dds__CompressedImage__desc;
    const auto* cloudType = &sensor_msgs_msg_dds__PointCloud2__desc;
    depthImage = &topic("camera/depth/image_raw", imageType, "sensor_msgs/msg/Image");
    depthInfo = &topic("camera/depth/camera_info", infoType, "sensor_msgs/msg/CameraInfo");
    depthCompressed = &topic("camera/depth/image_raw/compressedDepth", compressedType, "sensor_msgs/msg/CompressedImage");
    depthPoints = &topic("camera/depth/points", cloudType, "sensor_msgs/msg/PointCloud2");
    rgbImage = &topic("camera/rgb/image_raw", imageType, "sensor_msgs/msg/Image");
    rgbInfo = &topic("camera/rgb/camera_info", infoType, "sensor_msgs/msg/CameraInfo");
    rgbCompressed = &topic("camera/rgb/image_raw/compressed", compressedType, "sensor_msgs/msg/CompressedImage");
    registeredImage = &topic("camera/depth_registered/image_raw", imageType, "sensor_msgs/msg/Image");
    registeredInfo = &topic("camera/depth_registered/camera_info", infoType, "sensor_msgs/msg/CameraInfo");
    registeredCompressed =
        &topic("camera/depth_registered/image_raw/compressedDepth", compressedType, "sensor_msgs/msg/CompressedImage");
    registeredPoints = &topic("camera/depth_registered/points", cloudType, "sensor_msgs/msg/PointCloud2");
    // Absolute, like /diagnostics below: these two names are shared by the whole ROS graph and
    // stay outside the node's namespace.
    transforms = &topic("/tf_static", &tf2_msgs_msg_dds__TFMessage__desc, "tf2_msgs/msg/TFMessage", true);
    diagnostics =
        &topic("/diagnostics", &diagnostic_msgs_msg_dds__DiagnosticArray__desc, "diagnostic_msgs/msg/DiagnosticArray", true);
    // The announcement lists every writer's GUID, so it waits until all of them exist.
    if (failure.empty()) announceNode();
}

DdsCamera::~DdsCamera() {
    if (participant > 0) dds_delete(participant);  // its topics and writers with it
}

// Makes one writer and records it. In namespace /kitchen, "camera/rgb/image_raw" becomes the ROS
// name /kitchen/camera/rgb/image_raw and the DDS topic rt/kitchen/camera/rgb/image_raw; an
// absolute name is used as given.
DdsCamera::Topic& DdsCamera::topic(const std::string& name, const dds_topic_descriptor_t* type, const char* rosType,
                                   bool absolute) {
    Topic t;
    t.name = absolute ? name : nodeNamespace + "/" + name;
    // After an earlier failure no entity is made, but the entry is still added with writer 0, so
    // the caller gets a valid reference and the first error text is kept.
    if (failure.empty()) {
        const dds_entity_t ddsTopic = dds_create_topic(participant, type, ddsName(t.name).c_str(), nullptr, nullptr);
        dds_qos_t* qos = dds_create_qos();
        // Not the writer default (100 ms): Cyclone leaves a default out of discovery, and some
        // ROS 2 implementations (@foxglove/rtps) take an endpoint without it for none.
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_MSECS(50));
        dds_qset_durability(qos, DDS_DURABILITY_TRANSIENT_LOCAL);
        dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 1);
        setTypeHash(qos, rosType);
        // A failed topic hands its error code on as the writer, so the one check below reports
        // either failure.
        t.writer = ddsTopic < 0 ? ddsTopic : dds_create_writer(participant, ddsTopic, qos, nullptr);
        dds_delete_qos(qos);
        if (t.writer < 0) failure = "cannot write the topic " + t.name + ": " + dds_strretcode(t.writer);
    }
    topics.push_back(t);
    return topics.back();
}

// The node in ROS 2's graph, so `ros2 node list` and rviz2 see it: the participant's
// ParticipantEntitiesInfo on ros_discovery_info, reliable and transient local as ROS 2
// sends it, written once (the node's writers do not change).
void DdsCamera::announceNode() {
    // This name goes to DDS as it stands, without the "rt" that ddsName() puts before ROS topics.
    const dds_entity_t graphTopic = dds_create_topic(participant, &rmw_dds_common_msg_dds__ParticipantEntitiesInfo__desc,
                                                     "ros_discovery_info", nullptr, nullptr);
    dds_qos_t* qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_MSECS(50));
    dds_qset_durability(qos, DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 1);
    setTypeHash(qos, "rmw_dds_common/msg/ParticipantEntitiesInfo");
    graphWriter = graphTopic < 0 ? graphTopic : dds_create_writer(participant, graphTopic, qos, nullptr);
    dds_delete_qos(qos);
    if (graphWriter < 0) {
        failure = std::string("cannot announce the node on ros_discovery_info: ") + dds_strretcode(graphWriter);
        return;
    }
    std::vector<rmw_dds_common_msg_dds__Gid_> writers;
    for (const Topic& t : topics) writers.push_back(gidOf(t.writer));
    rmw_dds_common_msg_dds__NodeEntitiesInfo_ node{};
    // Taken from the settings, where the root is "/", and not from the member `nodeNamespace`,
    // where it is "".
    node.node_namespace = const_cast<char*>(settings.nodeNamespace.c_str());
    node.node_name = const_cast<char*>(settings.nodeName.c_str());
    // The node only writes, so its list of readers is empty.
    pointAt(node.reader_gid_seq, static_cast<const rmw_dds_common_msg_dds__Gid_*>(nullptr), 0);
    pointAt(node.writer_gid_seq, writers.data(), writers.size());
    rmw_dds_common_msg_dds__ParticipantEntitiesInfo_ info{};
    info.gid = gidOf(participant);
    // `info` points at `node`, which points at `writers`. All are locals, which is enough because
    // dds_write serialises the sample before it returns.
    pointAt(info.node_entities_info_seq, &node, 1);
    const dds_return_t written = dds_write(graphWriter, &info);
    // Only a warning, with `failure` left empty: the streams work without the announcement.
    if (written != DDS_RETCODE_OK) {
        ofLogWarning(kLogName) << "the node was not announced on ros_discovery_info (" << dds_strretcode(written)
                               << "): ROS 2's tools will list its topics but not the node";
    }
}

bool DdsCamera::wanted(const Topic& t) const {
    dds_publication_matched_status_t status;
    // The order matters: a writer of 0 or an error code is turned away before DDS is asked, and
    // `status` is read only once the call has filled it.
    return t.writer > 0 && dds_get_publication_matched_status(t.writer, &status) == DDS_RETCODE_OK && status.current_count > 0;
}

void DdsCamera::write(Topic& t, const void* message) {
    const dds_return_t written = dds_write(t.writer, message);
    // Counts only what DDS accepted. A message that fails is logged and dropped, with no second
    // attempt.
    if (written == DDS_RETCODE_OK) {
        ++t.built;
    } else {
        ofLogWarning(kLogName) << "a message on " << t.name << " was not sent: " << dds_strretcode(written);
    }
}

// Sent without asking wanted(), unlike the other messages: the writer keeps this sample for
// readers that join later, so it has to be written even when there are none yet.
void DdsCamera::publishTransforms(double baselineMetres, const std::string& parentFrame, const CameraRig::Mount& mount) {
    const std::vector<CameraRig::Placement> placed = CameraRig::placements(names, baselineMetres, parentFrame, mount);
    // Storage for the message's elements, whose frame names point into `placed`; both must last
    // until write() is done.
    std::vector<geometry_msgs_msg_dds__TransformStamped_> each;
    const auto message = Ros2Messages::transforms(placed, Ros2Messages::time(Ros2Messages::wallClockNanos()), each);
    write(*transforms, &message);
}

void DdsCamera::publish(const FrameSet& frames) {
    // One clock reading for the set: depth and colour of one moment keep their gap.
    const std::int64_t now = Ros2Messages::wallClockNanos();
    // Frames are compared by pointer. If a set holds the same depth as before with a new colour,
    // only the colour is sent.
    if (frames.depth && frames.depth != lastDepth) publishDepth(frames, now);
    if (frames.colour && frames.colour != lastColour) publishColour(*frames.colour, now);
    // Holding the last frames keeps their memory in use, so a new frame cannot turn up at the same
    // address and be taken for the old one. A set without depth clears `lastDepth`, so the same
    // frame would be sent again if it came back.
    lastDepth = frames.depth;
    lastColour = frames.colour;
}

void DdsCamera::publishDepth(const FrameSet& frames, std::int64_t nowNanos) {
    const DepthFrame& depth = *frames.depth;
    // Registered, depth is in the colour camera's view: its own topics, frame and camera.
    const bool registered = depth.registered;
    Topic& imageTopic = registered ? *registeredImage : *depthImage;
    Topic& infoTopic = registered ? *registeredInfo : *depthInfo;
    Topic& compressedTopic = registered ? *registeredCompressed : *depthCompressed;
    Topic& cloudTopic = registered ? *registeredPoints : *depthPoints;
    const int width = depth.millimetres.getWidth(), height = depth.millimetres.getHeight();
    // Stamped before asking who reads, so the clock is given each new depth frame even with no
    // readers. The messages below share this header, which lets a reader pair an image with its
    // camera info by stamp.
    const std_msgs_msg_dds__Header_ h =
        Ros2Messages::header(Ros2Messages::time(clock.stamp(depth.timestamp, nowNanos)),
                             registered ? names.rgbOptical : names.depthOptical);
    if (wanted(imageTopic)) {
        const auto m = Ros2Messages::image(h, width, height, "16UC1", 2, depth.millimetres.getPixels());
        write(imageTopic, &m);
    }
    if (wanted(infoTopic)) {
        // Kept in a named local because the message points at the model's distortion coefficients.
        const CameraRig::PinholeModel model = Ros2Messages::modelOf(depth.intrinsics, width, height);
        const auto m = Ros2Messages::cameraInfo(h, model);
        write(infoTopic, &m);
    }
    if (wanted(compressedTopic)) {
        // Encoding happens only for a matched reader, and the payload stays in a local because
        // compressed() points into it.
        const std::vector<std::uint8_t> payload = CompressedImages::compressedDepth(depth, settings.depthCodec);
        const auto m = Ros2Messages::compressed(h, CompressedImages::depthFormat(settings.depthCodec), payload);
        write(compressedTopic, &m);
    }
    // The setting is tested first, so with points switched off no cloud is built even when a
    // reader waits.
    if (settings.publishPoints && wanted(cloudTopic)) {
        const PointCloud::Cloud& cloud = clouds.build(frames, PointCloud::colourable(frames));
        std::vector<sensor_msgs_msg_dds__PointField_> fields;
        const auto m = Ros2Messages::points(h, cloud, fields);
        write(cloudTopic, &m);
    }
}

void DdsCamera::publishColour(const ColourFrame& colour, std::int64_t nowNanos) {
    const int width = colour.rgb.getWidth(), height = colour.rgb.getHeight();
    // Uses the colour frame's own timestamp with the clock reading it shares with depth, so the
    // two stamps need not be equal.
    const std_msgs_msg_dds__Header_ h = Ros2Messages::header(
        Ros2Messages::time(clock.stamp(colour.timestamp, nowNanos)), names.rgbOptical);
    if (wanted(*rgbImage)) {
        const auto m = Ros2Messages::image(h, width, height, "rgb8", 3, colour.rgb.getPixels());
        write(*rgbImage, &m);
    }
    if (wanted(*rgbInfo)) {
        const CameraRig::PinholeModel model = Ros2Messages::modelOf(colour.intrinsics, width, height);
        const auto m = Ros2Messages::cameraInfo(h, model);
        write(*rgbInfo, &m);
    }
    if (wanted(*rgbCompressed)) {
        const std::vector<std::uint8_t> payload = CompressedImages::colourJpeg(colour, settings.jpegQuality);
        const auto m = Ros2Messages::compressed(h, CompressedImages::kColourFormat, payload);
        write(*rgbCompressed, &m);
    }
}

void DdsCamera::publishStatus(CameraStatus::Reading reading) {
    // Leaves before any text is built; the reading was passed by value, so the fields set next
    // change only this copy.
    if (!wanted(*diagnostics)) return;
    reading.stampOffsetNanos = clock.offsetNanos();
    reading.driftPpm = clock.driftPpm();
    reading.stampAnchors = clock.anchors();
    // Holds the strings and values the message points at, so it must outlive the write.
    Ros2Messages::StatusParts parts;
    const auto message = Ros2Messages::diagnostics(reading, Ros2Messages::time(Ros2Messages::wallClockNanos()), parts);
    write(*diagnostics, &message);
}

std::string DdsCamera::counts() const {
    std::ostringstream line;
    line << "messages built:";
    // The last entry is found by address, not by name, and gets no comma. With no topics the loop
    // does not run and back() is not called.
    for (const Topic& t : topics) line << " " << t.name << " " << t.built << (&t == &topics.back() ? "" : ",");
    return line.str();
}
