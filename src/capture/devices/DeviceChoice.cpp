// The sensors OpenNI can open, and the choice of one.
#include "DeviceChoice.h"

#include "devices/DeviceOpening.h"

#include <XnCppWrapper.h>

#include <cstdio>
#include <cstdlib>

DeviceChoice DeviceChoice::byIndex(int index) {
    DeviceChoice choice;
    choice.by = By::Index;
    choice.index = index;
    return choice;
}

DeviceChoice DeviceChoice::bySerial(const std::string& serial) {
    DeviceChoice choice;
    choice.by = By::Serial;
    choice.serial = serial;
    return choice;
}

DeviceChoice DeviceChoice::parse(const std::string& text) {
    // At most five digits make an index, which keeps atoi well inside int: "12" is index 12, while
    // "123456" is taken as a serial. Empty text becomes an empty serial, which matches no device.
    const bool number = !text.empty() && text.size() < 6 && text.find_first_not_of("0123456789") == std::string::npos;
    return number ? byIndex(std::atoi(text.c_str())) : bySerial(text);
}

std::string DeviceChoice::describe() const {
    switch (by) {
        case By::Index: return "sensor " + std::to_string(index);
        case By::Serial: return "sensor with serial " + serial;
        case By::Default: break;
    }
    return "";
}

bool DeviceChoice::matches(const DeviceDescription& device) const {
    switch (by) {
        case By::Index: return device.index == index;
        // A device that does not tell its serial is listed with an empty one, so without the first
        // test an empty choice would match it.
        case By::Serial: return !serial.empty() && device.serial == serial;
        case By::Default: break;
    }
    return device.index == 0;
}

std::vector<DeviceDescription> depthview::listDevices(std::string* problem) {
    xn::Context context;
    const XnStatus status = context.Init();
    std::vector<DeviceDescription> devices;
    if (status != XN_STATUS_OK) {
        if (problem != nullptr) *problem = std::string("OpenNI could not start: ") + xnGetStatusString(status);
        return devices;
    }
    {
        // The block destroys the list, and the node infos that refer to it, before the context is
        // released. The descriptions are copied out and outlive both.
        xn::NodeInfoList list;
        for (const depthview::DeviceOpening::Found& each : depthview::DeviceOpening::find(context, list, problem, true)) {
            devices.push_back(each.description);
        }
    }
    context.Release();
    return devices;
}
