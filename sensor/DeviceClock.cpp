#include "DeviceClock.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace VirtualSensor {
namespace DeviceClock {

std::chrono::steady_clock::time_point start() {
    static const std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
    return startedAt;
}

}  // namespace DeviceClock

namespace DeviceConnection {
namespace {
std::atomic<int> failedNodes{0};

// A file whose presence stands for a pulled cable, for tests of programs that run the
// sensor in a process of their own (where no one can set a node's error state).
bool unplugFileExists() {
    static const char* const path = std::getenv("DEPTHVIEW_VIRTUAL_SENSOR_UNPLUGGED_WHILE");
    struct stat found;
    return path != nullptr && *path != '\0' && stat(path, &found) == 0;
}
}  // namespace

void nodeFailed(bool failed) { failedNodes += failed ? 1 : -1; }
bool isOffLine() { return failedNodes.load() > 0 || unplugFileExists(); }
bool unplugEndsNodes() {
    static const char* const set = std::getenv("DEPTHVIEW_VIRTUAL_SENSOR_UNPLUG_ENDS_NODES");
    return set != nullptr && *set != '\0';
}
bool isUnplugged() { return unplugFileExists(); }

}  // namespace DeviceConnection
}  // namespace VirtualSensor
