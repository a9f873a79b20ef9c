#pragma once
// The ROS 2 message types depthview_ros2 sends, described as ROS 2 Jazzy defines them,
// for their type hashes and their schemas.
#include "TypeHash.h"

#include <string>
#include <vector>

namespace TypeDescriptions {
const std::vector<TypeHash::Description>& all();

// The type's definition as ROS 2 tools exchange it ("ros2msg", as rosbag2 and Foxglove
// take it): its fields as .msg lines, then each type it uses after a line of '=' and
// "MSG: pkg/Name". Empty for a type not among all().
std::string ros2msg(const std::string& typeName);
}  // namespace TypeDescriptions
