/*
 * Turns the grabber's present state into short texts, keeping nothing between calls. An empty
 * string means there is nothing to show, and information() leaves out an empty sensor line on that
 * basis. The sensor's description comes in as a ready text, while sizes, rates and playback
 * position are asked of the grabber at each call. The pointer's text maps a window position to a
 * depth pixel first and reads the distance there.
 */
#include "ViewerReadouts.h"

#include <ofAppRunner.h>

#include <iomanip>
#include <sstream>

namespace {

// A rate of zero or less counts as not yet known; 29.97 gives "30.0 fps".
std::string rate(float framesPerSecond) {
    if (framesPerSecond <= 0.0f) return "measuring";
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << framesPerSecond << " fps";
    return text.str();
}

// Takes two positions because over the colour image they differ: the depth is looked up at the
// first and the second is the one written out. A distance of zero or less is "no reading"; others
// lose their fraction, so 812.9 reads "812 mm".
std::string depthAt(OpenNIGrabber& grabber, int depthX, int depthY, int shownX, int shownY) {
    const float depth = grabber.getDistanceAt(depthX, depthY);
    std::ostringstream text;
    if (depth > 0.0f) {
        text << static_cast<int>(depth) << " mm";
    } else {
        text << "no reading";
    }
    text << " at (" << shownX << ", " << shownY << ")";
    return text.str();
}

}  // namespace

namespace ViewerReadouts {

std::string sensorLine(OpenNIGrabber& grabber) {
    if (grabber.isPlayingRecording()) return "";
    const DeviceDescription device = grabber.getDeviceDescription();
    // A device that gives only one of name and serial still gets a line, with a placeholder for
    // the other.
    if (device.name.empty() && device.serial.empty()) return "";
    return "sensor " + (device.name.empty() ? std::string("(no name)") : device.name) + ", serial " +
           (device.serial.empty() ? std::string("unknown") : device.serial) + ", index " + std::to_string(device.index);
}

std::string windowTitle(OpenNIGrabber& grabber) {
    if (grabber.isPlayingRecording()) return "depthview";
    const DeviceDescription device = grabber.getDeviceDescription();
    std::string which = device.name;
    // The space goes in only after a name, so a serial alone follows "depthview: " directly.
    if (!device.serial.empty()) which += (which.empty() ? "" : " ") + device.serial;
    return which.empty() ? "depthview" : "depthview: " + which;
}

std::string onScreenNotice(const std::string& logged) {
    static const std::string refused = "cannot play the recording ";
    // Only a line that starts with the refusal is extended, and one that already names the repair
    // tool is left as it is, so the advice is not given twice.
    if (logged.rfind(refused, 0) != 0 || logged.find("depthview-repair") != std::string::npos) return logged;
    // The recording's name runs from the end of the prefix to " (named in " or, without that, to
    // the first ": ". From "cannot play the recording a.oni: bad index" it takes "a.oni". With
    // neither mark the name's end is unknown and the line stays unchanged.
    std::size_t end = logged.find(" (named in ", refused.size());
    if (end == std::string::npos) end = logged.find(": ", refused.size());
    if (end == std::string::npos) return logged;
    return logged + ". If it was cut short (a crash, a full disk): depthview-repair " +
           logged.substr(refused.size(), end - refused.size()) + " REPAIRED.oni keeps the frames before the cut";
}

std::vector<std::string> information(OpenNIGrabber& grabber, const std::string& sensor) {
    std::vector<std::string> lines;
    if (!sensor.empty()) lines.push_back(sensor);
    // A recording that brings no new frame has no rate to show: paused, or held at its
    // last frame with looping off.
    const bool atTheEnd = grabber.isPlayingRecording() && !grabber.isLooping() && grabber.getPlaybackFrameCount() > 0 &&
                          grabber.getPlaybackFrame() == grabber.getPlaybackFrameCount();
    // Paused wins over the end when both hold. A playback frame count of 0 is not taken for the
    // end, although frame 0 would equal it.
    const char* still = grabber.isPaused() ? "paused" : atTheEnd ? "at the end" : nullptr;
    // Both streams' lines use this, so a held recording shows the same word in place of either
    // rate.
    auto rateOrStill = [still](float measured) { return still != nullptr ? std::string(still) : rate(measured); };
    if (grabber.usingDepth) {
        std::ostringstream line;
        line << "depth  " << grabber.width << " x " << grabber.height << ", " << rateOrStill(grabber.getDepthFrameRate())
             << ", frame " << grabber.getDepthFrameID() << ", maximum " << static_cast<int>(grabber.maxDepth) << " mm";
        lines.push_back(line.str());
    } else {
        lines.push_back("depth  none");
    }
    if (grabber.usingImage) {
        std::ostringstream line;
        line << "colour " << grabber.rgbWidth << " x " << grabber.rgbHeight << ", " << rateOrStill(grabber.getRGBFrameRate())
             << ", frame " << grabber.getRGBFrameID();
        lines.push_back(line.str());
    } else {
        lines.push_back("colour none");
    }
    std::string registration = "not available";
    if (grabber.supportsRegistration()) registration = grabber.isRegistered() ? "on" : "off";
    std::string mirror = "not available";
    if (grabber.supportsMirror()) mirror = grabber.isMirrored() ? "on" : "off";
    lines.push_back("registration " + registration + ", mirror " + mirror);
    if (grabber.isPlayingRecording()) {
        lines.push_back("playback frame " + std::to_string(grabber.getPlaybackFrame()) + " / " +
                        std::to_string(grabber.getPlaybackFrameCount()) + ", speed " + speed(grabber.getPlaybackSpeed()) +
                        ", loop " + (grabber.isLooping() ? "on" : "off") + (grabber.isPaused() ? ", paused" : "") +
                        (atTheEnd && !grabber.isPaused() ? ", stopped at the last frame" : ""));
    }
    lines.push_back("drawn by " + ofGetRendererDescription());
    return lines;
}

// Slow speeds are written as their divisor: 2 gives "x2", 0.5 gives "/2". Zero and below, which
// have no divisor to show, give "fastest".
std::string speed(double factor) {
    std::ostringstream text;
    if (factor >= 1.0) {
        text << "x" << factor;
    } else if (factor > 0.0) {
        text << "/" << 1.0 / factor;
    } else {
        text << "fastest";
    }
    return text.str();
}

std::string pointer(OpenNIGrabber& grabber, int x, int y) {
    if (!grabber.usingDepth || y < 0 || x < 0) return "";
    // The depth image is drawn at its own size here, so window and depth coordinates are the same.
    if (x < grabber.width && y < grabber.height) return depthAt(grabber, x, y, x, y);
    // Registered, the depth map is in the colour camera's view: a colour pixel has the
    // depth of the depth pixel at the same place in the frame.
    const int colourX = x - grabber.width;
    if (grabber.usingImage && colourX >= 0 && colourX < grabber.rgbWidth && y < grabber.rgbHeight &&
        grabber.isRegistered()) {
        // Scales the colour pixel to the depth map's size, multiplying before the integer
        // division, which would otherwise give 0. With depth 640 wide and colour 1280, window x
        // 1000 is colour x 360 and depth x 180. The text still names the colour pixel.
        return depthAt(grabber, colourX * grabber.width / grabber.rgbWidth, y * grabber.height / grabber.rgbHeight,
                       colourX, y);
    }
    return "";
}

}  // namespace ViewerReadouts
