/*
 * Carries the node's private parameters from argv through the parameter server into a
 * CameraNode::Settings. Assignments lifted from the command line are typed and set on the server,
 * and the settings are then read from the server alone, so values put there by other means pass
 * the same checks. The calls therefore have an order: take before ros::init(), set, read, and at
 * the end remove with the same list. The read helpers write to their output only when a value is
 * acceptable, so the default it held survives a missing or refused one.
 */
#include "NodeParameters.h"

#include "RosNames.h"

#include <ofLog.h>

#include <ros/param.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace NodeParameters {

namespace {

const char* const kLogName = "depthview_ros";

// Tries whole numbers before reals, since strtod would accept both. "80" is used up by strtol and
// becomes an integer; "0.5" stops strtol at the point and becomes a real; "0 0 1 0 0 0" stops both
// at the first space and stays a text, as a mount must.
XmlRpc::XmlRpcValue typed(const std::string& text) {
    if (text == "true" || text == "True") return XmlRpc::XmlRpcValue(true);
    if (text == "false" || text == "False") return XmlRpc::XmlRpcValue(false);
    char* end = nullptr;
    const long whole = std::strtol(text.c_str(), &end, 10);
    // For an empty text strtol leaves end on the terminator, which would pass for a complete
    // number; the empty() test keeps it a string.
    if (!text.empty() && *end == '\0') return XmlRpc::XmlRpcValue(static_cast<int>(whole));
    const double real = std::strtod(text.c_str(), &end);
    if (!text.empty() && *end == '\0') return XmlRpc::XmlRpcValue(real);
    return XmlRpc::XmlRpcValue(text);
}

void ignored(const ros::NodeHandle& own, const std::string& name, const char* expected) {
    ofLogWarning(kLogName) << "the parameter " << own.resolveName(name) << " is not " << expected
                           << "; its default is used";
}

// A text; a number counts as its digits (`_device:=1` arrives as an integer, and so does
// a serial made of digits).
void readText(ros::NodeHandle& own, const std::string& name, std::string& value) {
    XmlRpc::XmlRpcValue given;
    if (!own.getParam(name, given)) return;
    switch (given.getType()) {
        case XmlRpc::XmlRpcValue::TypeString: value = static_cast<std::string>(given); return;
        case XmlRpc::XmlRpcValue::TypeInt: value = std::to_string(static_cast<int>(given)); return;
        default: ignored(own, name, "a text"); return;
    }
}

// Integers count because typed() turns "1" and "0" into them: `_publish_points:=0` arrives as the
// integer 0 and gives false, while 2 is refused with a warning.
void readSwitch(ros::NodeHandle& own, const std::string& name, bool& value) {
    XmlRpc::XmlRpcValue given;
    if (!own.getParam(name, given)) return;
    if (given.getType() == XmlRpc::XmlRpcValue::TypeBoolean) {
        value = static_cast<bool>(given);
    } else if (given.getType() == XmlRpc::XmlRpcValue::TypeInt &&
               (static_cast<int>(given) == 0 || static_cast<int>(given) == 1)) {
        value = static_cast<int>(given) == 1;
    } else {
        ignored(own, name, "true or false");
    }
}

// Both bounds are inclusive, and a value outside them is refused, not clamped: with 1 to 100, a
// given 101 leaves the default in place. A real such as 80.0 is refused too.
void readWhole(ros::NodeHandle& own, const std::string& name, int& value, int lowest, int highest) {
    XmlRpc::XmlRpcValue given;
    if (!own.getParam(name, given)) return;
    if (given.getType() == XmlRpc::XmlRpcValue::TypeInt && static_cast<int>(given) >= lowest &&
        static_cast<int>(given) <= highest) {
        value = static_cast<int>(given);
    } else {
        std::ostringstream expected;
        expected << "a whole number from " << lowest << " to " << highest;
        ignored(own, name, expected.str().c_str());
    }
}

}  // namespace

std::vector<Assignment> takeFromCommandLine(int& argc, char** argv) {
    std::vector<Assignment> taken;
    // Slot 0, the program name, stays. kept is the next slot to fill and cannot pass i, so argv is
    // compacted in place with the remaining arguments in their order.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t assign = argument.find(":=");
        // A second underscore marks roscpp's own arguments (__ns:=, __name:=), which must stay for
        // ros::init(). In `_device:=1` the ":=" is at 7, so the name is the 6 characters from 1
        // and the value starts at 9.
        if (argument.size() > 1 && argument[0] == '_' && argument[1] != '_' && assign != std::string::npos) {
            taken.push_back({argument.substr(1, assign - 1), argument.substr(assign + 2)});
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return taken;
}

void setOnServer(ros::NodeHandle& own, const std::vector<Assignment>& assignments) {
    // Runs in command-line order, so a name given twice ends up with its last value.
    for (const Assignment& each : assignments) own.setParam(each.name, typed(each.value));
}

void removeFromServer(ros::NodeHandle& own, const std::vector<Assignment>& assignments) {
    for (const Assignment& each : assignments) own.deleteParam(each.name);
}

namespace {

// Keep this in step with readSettings(): a name read there but absent here would take effect while
// the log calls it ignored.
const char* const kTaken[] = {"config", "recording", "device", "frame_prefix", "depth_registration", "publish_points",
                              "jpeg_quality", "compressed_depth_format", "parent_frame", "mount",
                              // as the openni camera drivers name them
                              "device_id", "rgb_frame_id", "depth_frame_id", "depth_camera_info_url",
                              "rgb_camera_info_url"};

// Each private parameter on the server that the node does not take, named once.
void nameTheUnknown(ros::NodeHandle& own) {
    std::vector<std::string> all;
    if (!ros::param::getParamNames(all)) return;
    // The closing slash keeps out nodes whose names merely begin alike: "/depthview/" does not
    // match "/depthview2/device".
    const std::string prefix = own.getNamespace() + "/";
    std::vector<std::string> named;
    for (const std::string& name : all) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // Cuts out the first level below the node: "/depthview/foo/bar" with an 11-character
        // prefix has its next '/' at 14, which gives "foo". Without a further '/' the count is
        // huge and substr stops at the end of the name.
        const std::string top = name.substr(prefix.size(), name.find('/', prefix.size()) - prefix.size());
        bool taken = false;
        for (const char* known : kTaken) taken = taken || top == known;
        // Nested parameters are listed by full name, so several can share one top level; named
        // lets only the first of them warn.
        if (taken || std::find(named.begin(), named.end(), top) != named.end()) continue;
        named.push_back(top);
        ofLogWarning(kLogName) << "the parameter " << prefix << top << " is not one depthview_ros takes; it is ignored "
                               << "(depthview_ros --help lists them)";
    }
}

// The openni drivers' device_id: "#N" the Nth sensor (from 1), "BUS@ADDRESS" the sensor at
// that USB place, anything else a serial. As `device` takes it: an index, or the text
// itself, so that a place no sensor is at fails to open with the sensors there are.
std::string deviceOfDriversId(const std::string& id) {
    if (id.size() > 1 && id[0] == '#') {
        char* end = nullptr;
        const long n = std::strtol(id.c_str() + 1, &end, 10);
        // From counting at 1 to counting at 0: "#1" gives "0". "#0" and "#2x" fail the test and
        // are returned as they are.
        if (*end == '\0' && n >= 1) return std::to_string(n - 1);
        return id;
    }
    const std::size_t at = id.find('@');
    if (at != std::string::npos) {
        const int bus = std::atoi(id.substr(0, at).c_str()), address = std::atoi(id.substr(at + 1).c_str());
        // The place is looked up among the sensors listed at this moment, and the answer is an
        // index into that same listing.
        for (const DeviceDescription& device : listDevices()) {
            if (device.usbBus == bus && device.usbAddress == address) return std::to_string(device.index);
        }
    }
    return id;
}

// A frame id as tf2 takes it: no leading '/' (the drivers' defaults had one).
void readFrameId(ros::NodeHandle& own, const char* name, std::string& frame) {
    std::string given;
    readText(own, name, given);
    while (!given.empty() && given[0] == '/') given.erase(0, 1);
    // Not set, set to an empty text or made of slashes alone: the default frame stays, without a
    // warning.
    if (given.empty()) return;
    if (!RosNames::isName(given)) {
        ignored(own, name, "a frame id (letters, digits, '_' and '/')");
        return;
    }
    frame = given;
}

}  // namespace

CameraNode::Settings readSettings(ros::NodeHandle& own) {
    CameraNode::Settings settings;
    nameTheUnknown(own);
    readText(own, "config", settings.config);
    readText(own, "recording", settings.recording);
    readText(own, "device", settings.device);
    std::string driversId;
    readText(own, "device_id", driversId);
    // `device` wins when both are given; the drivers' id is then not even looked up.
    if (!driversId.empty() && settings.device.empty()) settings.device = deviceOfDriversId(driversId);
    readFrameId(own, "depth_frame_id", settings.depthFrameId);
    readFrameId(own, "rgb_frame_id", settings.rgbFrameId);
    readText(own, "depth_camera_info_url", settings.depthCameraInfoUrl);
    readText(own, "rgb_camera_info_url", settings.rgbCameraInfoUrl);
    std::string framePrefix;
    readText(own, "frame_prefix", framePrefix);
    // Read into a local first, so that a refused prefix never reaches the settings.
    if (!framePrefix.empty() && !RosNames::isFramePrefix(framePrefix)) {
        ignored(own, "frame_prefix", "a frame name (a letter first, then letters, digits and '_')");
    } else if (!framePrefix.empty()) {
        settings.framePrefix = framePrefix;
    }
    readSwitch(own, "depth_registration", settings.depthRegistration);
    readSwitch(own, "publish_points", settings.publishPoints);
    readWhole(own, "jpeg_quality", settings.jpegQuality, 1, 100);
    std::string codec;
    readText(own, "compressed_depth_format", codec);
    // The empty test comes first, so a codec that was not given is neither parsed nor warned
    // about.
    if (!codec.empty() && !CompressedImages::parseDepthCodec(codec, settings.depthCodec)) {
        ignored(own, "compressed_depth_format", "png or rvl");
    }
    readText(own, "parent_frame", settings.parentFrame);
    std::string mount;
    readText(own, "mount", mount);
    if (!mount.empty() && !FrameMessages::Mount::parse(mount, settings.mount)) {
        ignored(own, "mount", "six numbers, \"x y z yaw pitch roll\" (metres, radians)");
    }
    // Tests the text as given, not the parsed result, so a mount that failed to parse without a
    // parent frame gets both warnings.
    if (!mount.empty() && settings.parentFrame.empty()) {
        ofLogWarning(kLogName) << "the parameter " << own.resolveName("mount")
                               << " places the sensor in ~parent_frame, which is not given; it is not used";
    }
    return settings;
}

}  // namespace NodeParameters
