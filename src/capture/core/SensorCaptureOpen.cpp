// open(source): the one place that decides what a name a user gives stands for.
#include "SensorCapture.h"

#include "SourceKind.h"
#include "core/FileExtension.h"

#include <ofLog.h>

#include <filesystem>
#include <string>

namespace {

// Only the spelling is tested, not the disk: "session.oni" counts as a path even when missing,
// while "session" is parsed as a device choice even when such a file exists.
bool looksLikeAPath(const std::string& source) {
    if (source.find('/') != std::string::npos) return true;
    const std::string extension = depthview::lowercaseExtension(source);
    return extension == ".oni" || extension == ".xml";
}

}  // namespace

bool SensorCapture::open(const std::string& source) {
    if (source.empty()) return setup();
    if (!looksLikeAPath(source)) {
        chooseDevice(DeviceChoice::parse(source));
        return setup();
    }
    std::error_code error;
    // Made absolute against the working directory, since set-up would look a relative name up in
    // the data folder.
    const std::string path = std::filesystem::absolute(source, error).lexically_normal().string();
    if (error || !std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        // Claims the capture's single set-up, so a missing file uses it up and a later open() is
        // refused.
        if (refusedSecondSetup()) return false;
        ofLogWarning(logName) << "no such file: " << path << "; no stream is running";
        return false;
    }
    if (sourceKindOf(path) == SourceKind::Configuration) {
        configFileName = path;
        return setup();
    }
    return setupWithFile(path);
}
