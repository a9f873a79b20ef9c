#pragma once
// Which of several sensors to open, and what OpenNI tells of each one it can open.
#include <string>
#include <vector>

namespace depthview {

struct DeviceDescription {
    int index = 0;             // in the order OpenNI lists them, from 0
    std::string vendor, name;  // of the device node
    std::string serial;        // empty where the device does not tell it
    // OpenNI's creation info; a USB sensor's reads "vendor/product@bus/address".
    std::string creationInfo;
    int usbBus = -1, usbAddress = -1;  // -1 where the creation info does not say
};

struct DeviceChoice {
    enum class By { Default, Index, Serial };
    By by = By::Default;  // Default: the first sensor OpenNI finds, as OpenNI chooses
    int index = 0;
    std::string serial;

    static DeviceChoice byIndex(int index);
    static DeviceChoice bySerial(const std::string& serial);
    // A number is an index; anything else a serial.
    static DeviceChoice parse(const std::string& text);
    // "sensor 1", "sensor with serial A00..." ("" by default), for messages.
    std::string describe() const;
    // Whether `device` is the one chosen.
    bool matches(const DeviceDescription& device) const;
};

// The sensors OpenNI can open now, in its order; empty when there is none, with
// `problem` (where given) saying why in a line a user can act on.
std::vector<DeviceDescription> listDevices(std::string* problem = nullptr);

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::DeviceDescription;
using depthview::DeviceChoice;
using depthview::listDevices;
#endif
