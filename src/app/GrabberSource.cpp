#include "GrabberSource.h"

bool openSource(SensorCapture& grabber, ViewerArguments::Source source, const std::string& path, const std::string& device) {
    if (!device.empty()) grabber.chooseDevice(DeviceChoice::parse(device));
    // The arguments have found the file already; the capture tells what it is.
    return grabber.open(source == ViewerArguments::Source::DefaultConfiguration ? std::string() : path);
}
