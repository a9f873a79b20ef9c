#pragma once
// The node's private parameters (~config, ~device, ...): taken from the command line as
// "_name:=value" before roscpp sees them, set on the parameter server once the master
// answers, and read back into the camera's settings.
#include "CameraNode.h"

#include <ros/node_handle.h>

#include <string>
#include <vector>

namespace NodeParameters {

struct Assignment {
    std::string name, value;
};

// Removes the "_name:=value" arguments from argv (roscpp would set them inside ros::init,
// retrying for ever without a master) and returns them.
std::vector<Assignment> takeFromCommandLine(int& argc, char** argv);

// Sets each on the server, typed as roscpp types them (a boolean, an integer, a real, or
// else a string).
void setOnServer(ros::NodeHandle& own, const std::vector<Assignment>& assignments);

// Removes them from the server again, so that a later start without them does not take
// this run's (a plain start after one with _recording:=... opens the sensor).
void removeFromServer(ros::NodeHandle& own, const std::vector<Assignment>& assignments);

// The settings from the node's private parameters, defaults where one is not set. A
// value of another type where it can mean only one thing is taken (a device index given
// as a number, 1/0 for a switch); any other is left at its default with a warning line.
CameraNode::Settings readSettings(ros::NodeHandle& own);

}  // namespace NodeParameters
