#include "Ros2Environment.h"

#include <cstdlib>

namespace Ros2Environment {

bool domainId(int& domain, std::string& problem) {
    const char* text = std::getenv("ROS_DOMAIN_ID");
    domain = 0;
    if (text == nullptr || *text == '\0') return true;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 232) {
        problem = std::string("ROS_DOMAIN_ID is '") + text + "', not a domain from 0 to 232";
        return false;
    }
    domain = static_cast<int>(value);
    return true;
}

void keepToThisMachineIfAsked() {
    const char* only = std::getenv("ROS_LOCALHOST_ONLY");
    const char* range = std::getenv("ROS_AUTOMATIC_DISCOVERY_RANGE");
    const bool local = (only != nullptr && std::string(only) == "1") || (range != nullptr && std::string(range) == "LOCALHOST");
    if (!local) return;
    // As ROS 2's Cyclone DDS layer sets it, so the node finds the ROS 2 programs of this
    // machine as they find each other: loopback only, multicast where the system marks
    // loopback multicast-capable, unicast discovery on it otherwise.
    setenv("CYCLONEDDS_URI",
           "<CycloneDDS><Domain Id=\"any\"><General><Interfaces><NetworkInterface address=\"127.0.0.1\"/>"
           "</Interfaces></General></Domain></CycloneDDS>",
           0);
}

}  // namespace Ros2Environment
