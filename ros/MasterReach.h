#pragma once
// Before the node starts: roscpp alone would retry a master that is not there for ever,
// and with a ROS_HOSTNAME or ROS_IP that is not this machine's, publish topics that
// deliver nothing. Both are checked first and said plainly.
#include <string>

namespace MasterReach {

// Empty when ROS_IP / ROS_HOSTNAME (whichever is set) name an address of this machine
// (or neither is set); otherwise the line to print.
std::string ownAddressProblem();

// Waits up to `seconds` for the master (ros::init done); false when it did not answer.
bool waitForMaster(double seconds);

}  // namespace MasterReach
