#pragma once
// What ROS 2's environment variables ask of a participant, as ROS 2 programs take them.
#include <string>

namespace Ros2Environment {

// ROS_DOMAIN_ID: 0 to 232 (the ports of higher ones overlap), 0 when unset; false with
// the reason in `problem` otherwise.
bool domainId(int& domain, std::string& problem);

// ROS_LOCALHOST_ONLY=1 (Humble) or ROS_AUTOMATIC_DISCOVERY_RANGE=LOCALHOST (Jazzy and
// later): DDS on the loopback interface only, unless CYCLONEDDS_URI says otherwise. Call
// before the participant is made.
void keepToThisMachineIfAsked();

}  // namespace Ros2Environment
