/*
 * Saves the window and then the raw depth under one shared base name, and returns a line that
 * tells which of the two were written. The window goes first: if it fails, no depth file is tried,
 * while a missing or failed depth leaves the window's file in place.
 */
#include "ScreenSnapshot.h"

#include <ofAppRunner.h>
#include <ofImage.h>
#include <ofLog.h>

#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

// depthview-YYYYmmdd-HHMMSS, with -2, -3, ... when a snapshot of that second exists.
std::string freeBaseName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "depthview-%Y%m%d-%H%M%S", &local);
    std::error_code error;
    // The full path matters because openFrameworks takes relative paths from its data folder, not
    // from the working directory.
    const std::filesystem::path folder = std::filesystem::current_path(error);
    for (int n = 1;; ++n) {
        const std::string base = (folder / stamp).string() + (n > 1 ? "-" + std::to_string(n) : "");
        // Both names must be free, so a pair never mixes with one file of an older snapshot. The
        // first try has no suffix, the second ends in -2.
        if (!std::filesystem::exists(base + ".png", error) && !std::filesystem::exists(base + "-depth.png", error)) {
            return base;
        }
    }
}

}  // namespace

namespace ScreenSnapshot {

std::string take(OpenNIGrabber& grabber) {
    const std::string base = freeBaseName();
    const std::string window = base + ".png";
    const std::string depth = base + "-depth.png";
    if (!ofSaveScreen(window)) {
        ofLogError("depthview") << "could not write the snapshot " << window << "; nothing saved";
        return "snapshot failed: cannot write " + window;
    }
    const ofPixels_<unsigned short> raw = grabber.copyDepthRawPixels();  // the frame the window shows
    // No depth stream is a normal case: the window's picture alone is the snapshot.
    if (!raw.isAllocated()) return "snapshot: " + window + " (no depth stream)";
    if (!ofSaveImage(raw, depth)) {
        ofLogError("depthview") << "could not write the raw depth " << depth << "; the window went to " << window;
        return "snapshot: " + window + "; the raw depth could not be written";
    }
    return "snapshot: " + window + " and the raw depth " + depth;
}

}  // namespace ScreenSnapshot
