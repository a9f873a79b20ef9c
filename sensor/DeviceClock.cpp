#include "DeviceClock.h"

#include <atomic>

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
}

void nodeFailed(bool failed) { failedNodes += failed ? 1 : -1; }
bool isOffLine() { return failedNodes.load() > 0; }

}  // namespace DeviceConnection
}  // namespace VirtualSensor
