/*
 * Takes frame sets from a depth sensor or a recording and publishes them as ROS images,
 * camera_info and point clouds. The constructor advertises the topics; open() makes the capture,
 * its recovery, the calibrations and the static transforms; run() then loops until ROS shuts down,
 * and needs an open() that returned true, which creates recovery. New frames get their headers
 * from one shared stamp clock and go to their topics in publishFrames(). capture can be null while
 * a sensor is away, which run(), source() and publishDiagnostics() allow for.
 */
#include "CameraNode.h"

#include "NodeDiagnostics.h"

#include "MasterWatch.h"

#include <ImageMirroring.h>
#include <PointCloud.h>
#include <SensorBaseline.h>
#include <ofLog.h>
#include <ofUtils.h>

#include <sensor_msgs/CameraInfo.h>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <sensor_msgs/PointCloud2.h>
#include <tf2_msgs/TFMessage.h>

#include <sstream>
#include <thread>

namespace {
const char* const kLogName = "depthview_ros";
}  // namespace

CameraNode::CameraNode(ros::NodeHandle& rosNode, const Settings& chosen)
    : node(rosNode), settings(chosen), names(chosen.framePrefix) {
    if (!settings.depthFrameId.empty()) names.depthOptical = settings.depthFrameId;
    if (!settings.rgbFrameId.empty()) names.rgbOptical = settings.rgbFrameId;
    // advertise() hands out references into this vector and the node keeps them as pointers, so it
    // must not reallocate: the reserve has to cover the advertise() calls below, 11 of them.
    topics.reserve(11);
    depthImage = &advertise<sensor_msgs::Image>("camera/depth/image_raw");
    depthInfo = &advertise<sensor_msgs::CameraInfo>("camera/depth/camera_info");
    depthCompressed = &advertise<sensor_msgs::CompressedImage>("camera/depth/image_raw/compressedDepth");
    depthPoints = &advertise<sensor_msgs::PointCloud2>("camera/depth/points");
    rgbImage = &advertise<sensor_msgs::Image>("camera/rgb/image_raw");
    rgbInfo = &advertise<sensor_msgs::CameraInfo>("camera/rgb/camera_info");
    rgbCompressed = &advertise<sensor_msgs::CompressedImage>("camera/rgb/image_raw/compressed");
    registeredImage = &advertise<sensor_msgs::Image>("camera/depth_registered/image_raw");
    registeredInfo = &advertise<sensor_msgs::CameraInfo>("camera/depth_registered/camera_info");
    registeredCompressed = &advertise<sensor_msgs::CompressedImage>("camera/depth_registered/image_raw/compressedDepth");
    registeredPoints = &advertise<sensor_msgs::PointCloud2>("camera/depth_registered/points");
    // Latched, so a subscriber that comes later still gets the transforms, which open() publishes
    // once.
    staticTransforms = node.advertise<tf2_msgs::TFMessage>("/tf_static", 1, true);
    diagnostics = node.advertise<diagnostic_msgs::DiagnosticArray>("/diagnostics", 1);
}

template <class Message>
CameraNode::Topic& CameraNode::advertise(const std::string& name) {
    Topic topic;
    topic.name = name;
    topic.type = ros::message_traits::DataType<Message>::value();
    topic.publisher = node.advertise<Message>(name, 2);
    topics.push_back(topic);
    return topics.back();
}

// The capture as the node wants it: again, by the sensor's serial, after an unplug.
std::unique_ptr<SensorCapture> CameraNode::openCapture(const DeviceChoice* choice) {
    // A null choice leaves the device selection as SensorCapture has it. When opening fails, the
    // capture is destroyed with this pointer and the caller gets null.
    auto opened = std::make_unique<SensorCapture>();
    if (choice != nullptr) opened->chooseDevice(*choice);
    opened->setDepthImages(false);  // the messages carry the samples, never the grey picture
    opened->setFrameSetsOnly(true);  // the node reads frame sets alone: one copy a frame
    // A recording takes precedence over the configuration where both are set.
    if (!opened->open(!settings.recording.empty() ? settings.recording : settings.config)) return nullptr;
    // Mirroring and registration are dealt with here rather than in open(), so a capture that
    // SensorRecovery opens again gets the same treatment as the first.
    ImageMirroring::keepUnmirrored(*opened, kLogName);
    if (settings.depthRegistration) {
        if (opened->supportsRegistration()) {
            opened->registerDepthToImage();
        } else {
            ofLogWarning(kLogName) << "this source cannot register depth to colour; depth stays in its own camera's view";
        }
    }
    return opened;
}

bool CameraNode::open() {
    const DeviceChoice asked = DeviceChoice::parse(settings.device);
    capture = openCapture(settings.device.empty() ? nullptr : &asked);
    if (!capture) return false;
    // Kept as a copy, so diagnostics can name the device while capture is null.
    hardwareId = !settings.recording.empty() ? settings.recording : capture->getDeviceDescription().serial;
    // Made after the capture, whose device description it reads. The lambda holds this, so the
    // node has to stay at its address while recovery is in use.
    recovery = std::make_unique<SensorRecovery>(kLogName, *capture,
                                                [this](const DeviceChoice& choice) { return openCapture(&choice); });
    // Under each camera's namespace, as the openni drivers have them: its set_camera_info there.
    depthCalibration.load(ros::NodeHandle(node, "camera/depth"), "depth", settings.depthCameraInfoUrl);
    // Neither load() result is checked: a calibration that cannot be read leaves fits() false, and
    // the camera from the field of view is used instead.
    rgbCalibration.load(ros::NodeHandle(node, "camera/rgb"), "rgb", settings.rgbCameraInfoUrl);
    // The transforms, once (latched): the baseline as the sensor reports it.
    bool reported = false;
    const double baseline = SensorBaseline::metres(*capture, reported);
    if (!reported) {
        ofLogNotice(kLogName) << "the sensor does not report the distance between its cameras; "
                              << SensorBaseline::kUsualMetres * 1000 << " mm is assumed";
    }
    tf2_msgs::TFMessage transforms;
    transforms.transforms =
        FrameMessages::staticTransforms(names, baseline, ros::Time::now(), settings.parentFrame, settings.mount);
    if (staticTransforms) staticTransforms.publish(transforms);  // empty once ROS has shut down
    return true;
}

std::string CameraNode::source() const {
    if (!settings.recording.empty()) return "the recording " + settings.recording;
    // A default description stands in while there is no capture.
    const DeviceDescription device = capture ? capture->getDeviceDescription() : DeviceDescription();
    std::string said = "sensor " + std::to_string(device.index);
    if (!device.name.empty()) said += ", " + device.name;
    if (!device.serial.empty()) said += " (serial " + device.serial + ")";
    // Gives for example "sensor 0, Name (serial 123)"; an empty name or serial is left out.
    return said;
}

std_msgs::Header CameraNode::header(const std::string& frame, std::uint64_t deviceMicros, std::int64_t nowNanos) {
    std_msgs::Header h;
    h.frame_id = frame;
    // Each call feeds the clock, so a frame's header is made once and shared by its messages. A
    // second call with the same nowNanos sees no time elapsed and cannot let the offset grow,
    // unless it anchors afresh.
    h.stamp.fromNSec(static_cast<std::uint64_t>(clock.stamp(deviceMicros, nowNanos)));
    return h;  // seq is roscpp's to set
}

void CameraNode::publishFrames(const FrameSet& frames) {
    // One clock reading for the set: depth and colour of one moment keep their gap.
    const auto now = static_cast<std::int64_t>(ros::Time::now().toNSec());
    // A frame carried over from the last set is recognised by its pointer and not published twice.
    const bool newDepth = frames.depth && frames.depth != lastDepth;
    const bool newColour = frames.colour && frames.colour != lastColour;
    lastDepth = frames.depth;
    lastColour = frames.colour;
    if (newDepth) {
        const DepthFrame& depth = *frames.depth;
        // Registered, depth is in the colour camera's view: its own topics, frame and camera.
        const bool registered = depth.registered;
        const std_msgs::Header h = header(registered ? names.rgbOptical : names.depthOptical, depth.timestamp, now);
        if (!depth.intrinsics.known() && !toldOfUnknownCamera) {
            toldOfUnknownCamera = true;
            ofLogWarning(kLogName) << "the source reports no field of view: camera_info's K is 0 and every point "
                                   << "of the clouds is NaN";
        }
        // The intrinsics come from the frame but the size from the image itself, so camera_info
        // and the calibration check describe the pixels being sent.
        CameraIntrinsics camera = depth.intrinsics;
        camera.width = depth.millimetres.getWidth();
        camera.height = depth.millimetres.getHeight();
        // Chosen anew for each depth frame, so when registration changes, the next frame goes to
        // the other four topics.
        Topic& image = registered ? *registeredImage : *depthImage;
        Topic& info = registered ? *registeredInfo : *depthInfo;
        Topic& compressed = registered ? *registeredCompressed : *depthCompressed;
        Topic& cloud = registered ? *registeredPoints : *depthPoints;
        // Registered, the colour camera's calibration describes it.
        Calibration& calibration = registered ? rgbCalibration : depthCalibration;
        const bool calibrated = calibration.fits(camera.width, camera.height);
        // Set for each new depth frame, before the cloud is built: default intrinsics clear a
        // calibration that fitted an earlier frame.
        cloudWriter.useCamera(calibrated ? calibration.intrinsics() : CameraIntrinsics{});
        // The lambdas hold locals by reference, so they have to run before this function returns
        // and must not be stored.
        image.publish<ImageView>([&] { return FrameMessages::depthImage(depth, h); });
        info.publish<sensor_msgs::CameraInfo>(
            [&] { return calibrated ? calibration.info(h) : FrameMessages::cameraInfo(camera, h); });
        compressed.publish<sensor_msgs::CompressedImage>([&] { return FrameMessages::compressedDepth(depth, h, settings.depthCodec); });
        if (settings.publishPoints) {
            // False for unregistered depth or colour of another size; the cloud then goes out with
            // x, y and z alone.
            const bool coloured = PointCloud::colourable(frames);
            cloud.publish<CloudView>([&] { return FrameMessages::points(frames, coloured, h, cloudWriter); });
        }
    }
    if (newColour) {
        const ColourFrame& colour = *frames.colour;
        // Colour stays in its own camera's frame whether or not depth is registered. A set with
        // new colour but the old depth brings no new cloud.
        const std_msgs::Header h = header(names.rgbOptical, colour.timestamp, now);
        CameraIntrinsics camera = colour.intrinsics;
        camera.width = colour.rgb.getWidth();
        camera.height = colour.rgb.getHeight();
        rgbImage->publish<ImageView>([&] { return FrameMessages::colourImage(colour, h); });
        const bool calibrated = rgbCalibration.fits(camera.width, camera.height);
        rgbInfo->publish<sensor_msgs::CameraInfo>(
            [&] { return calibrated ? rgbCalibration.info(h) : FrameMessages::cameraInfo(camera, h); });
        rgbCompressed->publish<sensor_msgs::CompressedImage>(
            [&] { return FrameMessages::compressedColour(colour, h, settings.jpegQuality); });
    }
}

void CameraNode::run() {
    std::vector<MasterWatch::Registration> registrations;
    for (const Topic& topic : topics) registrations.push_back({topic.publisher.getTopic(), topic.type});
    registrations.push_back({staticTransforms.getTopic(), ros::message_traits::DataType<tf2_msgs::TFMessage>::value()});
    const MasterWatch watch(registrations);
    // The sequence of the last set taken; 0 means none yet from this capture.
    std::uint64_t had = 0;
    auto diagnosed = std::chrono::steady_clock::now();
    while (ros::ok()) {
        // A sensor that stays quiet is opened again (its new capture counts its sets anew).
        if (recovery->check(capture)) had = 0;
        // Comes before the test for a missing capture, so diagnostics go on about once a second
        // while the sensor is away.
        if (std::chrono::steady_clock::now() - diagnosed >= std::chrono::seconds(1)) {
            diagnosed = std::chrono::steady_clock::now();
            publishDiagnostics();
        }
        if (!capture) {  // the sensor is away
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // Takes the frames as the viewer does, and with them the watch on each stream: a
        // sensor that stops sending (unplugged, stalled) is said, and so is its return.
        capture->update();
        // Bounded, so a shutdown is noticed within a tenth of a second.
        const std::shared_ptr<const FrameSet> frames = capture->waitForFrames(had, std::chrono::milliseconds(100));
        if (!frames) continue;
        // After set 10, set 13 means 13 - 10 - 1 = 2 missed. The first set of a capture has no
        // predecessor to count from, and a sequence that goes back adds nothing, which also keeps
        // the unsigned subtraction from wrapping.
        if (had != 0 && frames->sequence > had + 1) frameSetsMissed += frames->sequence - had - 1;
        ++frameSetsTaken;
        had = frames->sequence;
        publishFrames(*frames);
    }
}

void CameraNode::publishDiagnostics() {
    NodeDiagnostics::Reading reading;
    reading.name = ros::this_node::getName() + ": camera";
    reading.hardwareId = hardwareId;
    // Without a capture this reports no delivery and zero rates, while the set counts and clock
    // values stay as they were.
    reading.delivering = capture && capture->isReady();
    reading.depthRate = capture ? capture->getDepthFrameRate() : 0.0f;
    reading.colourRate = capture ? capture->getRGBFrameRate() : 0.0f;
    reading.frameSets = frameSetsTaken;
    reading.missedSets = frameSetsMissed;
    reading.stampOffsetNanos = clock.offsetNanos();
    reading.driftPpm = clock.driftPpm();
    reading.stampAnchors = clock.anchors();
    diagnostics.publish(NodeDiagnostics::message(reading, ros::Time::now()));
}

std::string CameraNode::counts() const {
    std::ostringstream line;
    line << "messages built:";
    // The last topic is recognised by its address, so the loop has to take references; it ends the
    // line without a comma.
    for (const Topic& topic : topics) line << " " << topic.name << " " << topic.built << (&topic == &topics.back() ? "" : ",");
    return line.str();
}
