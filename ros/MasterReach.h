#pragma once
// Before the node starts: roscpp alone would retry a master that is not there for ever,
// and with a ROS_HOSTNAME or ROS_IP that is not this machine's, publish topics that
// deliver nothing. Both are checked first and said plainly.
#include <functional>
#include <string>

namespace MasterReach {

// Empty when ROS_IP / ROS_HOSTNAME (whichever is set) name an address of this machine
// (or neither is set); otherwise the line to print.
std::string ownAddressProblem();

// Waits up to `seconds` for the master (ros::init done), or until `stopped` says to give
// up; false when it did not answer.
bool waitForMaster(double seconds, const std::function<bool()>& stopped);

}  // namespace MasterReach
