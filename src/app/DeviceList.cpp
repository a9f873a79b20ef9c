/*
 * Formats the sensors found as a table with a closing hint on how to open one; an empty list
 * becomes a one-line reason and a failing exit status instead.
 */
#include "DeviceList.h"

#include <DeviceChoice.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace DeviceList {

int print(std::ostream& out, std::ostream& err) {
    std::string problem;
    const std::vector<DeviceDescription> devices = listDevices(&problem);
    if (devices.empty()) {
        err << "depthview: " << (problem.empty() ? "OpenNI finds no sensor" : problem) << "\n";
        return 1;
    }
    out << "index  serial          vendor / name                    USB bus/address\n";
    for (const DeviceDescription& device : devices) {
        std::string serial = device.serial.empty() ? "(not told)" : device.serial;
        std::string name = device.vendor + " / " + device.name;
        // Pads to the column's width but never cuts: a serial of 8 characters gains 7 spaces, one
        // of 20 stays whole and pushes its row to the right.
        serial.resize(std::max<std::size_t>(serial.size(), 15), ' ');
        name.resize(std::max<std::size_t>(name.size(), 32), ' ');
        out << device.index << "      " << serial << " " << name << " "
            << (device.usbBus >= 0 ? std::to_string(device.usbBus) + "/" + std::to_string(device.usbAddress) : "-") << "\n";
    }
    out << "Open one with: depthview --device SERIAL (or INDEX) [CONFIG.xml]\n";
    return 0;
}

}  // namespace DeviceList
