#include "GrabberSource.h"

bool openSource(SensorCapture& grabber, ViewerArguments::Source source, const std::string& path, const std::string& device) {
    if (!device.empty()) grabber.chooseDevice(DeviceChoice::parse(device));
    switch (source) {
        case ViewerArguments::Source::DefaultConfiguration: return grabber.setup();
        case ViewerArguments::Source::Configuration:
            grabber.configFileName = path;
            return grabber.setup();
        case ViewerArguments::Source::Recording: return grabber.setupWithFile(path);
    }
    return false;
}
