#include "SensorRecovery.h"

#include <ofLog.h>

SensorRecovery::SensorRecovery(std::string name, const SensorCapture& opened, Opener opener)
    : logName(std::move(name)), open(std::move(opener)), live(!opened.isPlayingRecording()) {
    const DeviceDescription device = opened.getDeviceDescription();
    if (!device.serial.empty()) {
        choice = DeviceChoice::bySerial(device.serial);
        named = "the sensor " + device.serial;
    } else {
        choice = DeviceChoice::byIndex(device.index);  // without a serial, the same place in OpenNI's list
        named = "sensor " + std::to_string(device.index);
    }
}

bool SensorRecovery::check(std::unique_ptr<SensorCapture>& capture) {
    if (!live) return false;
    const Clock::time_point now = Clock::now();
    if (capture) {
        if (capture->isReady()) {
            quiet = false;
            return false;
        }
        if (!quiet) {
            quiet = true;
            quietSince = now;
        }
        if (now - quietSince < kQuietBeforeReopening) return false;
        ofLogWarning(logName) << named << " has sent nothing for " << kQuietBeforeReopening.count()
                              << " s; it is closed and opened again by its serial";
        capture.reset();  // lets OpenNI and the USB device go first
        nextTry = now;
        saidAway = false;
    }
    if (now < nextTry) return false;
    nextTry = now + kBetweenTries;
    // After the first try, the capture's own lines of a sensor not found would repeat
    // every few seconds: they are said once.
    const ofLogLevel level = ofGetLogLevel(SensorCapture::logName);
    if (saidAway) ofSetLogLevel(SensorCapture::logName, OF_LOG_SILENT);
    std::unique_ptr<SensorCapture> reopened = open(choice);
    ofSetLogLevel(SensorCapture::logName, level);
    if (!reopened) {
        if (!saidAway) {
            ofLogWarning(logName) << named << " cannot be opened yet; trying again every " << kBetweenTries.count() << " s";
            saidAway = true;
        }
        return false;
    }
    ofLogNotice(logName) << named << " is open again";
    capture = std::move(reopened);
    quiet = false;
    return true;
}
