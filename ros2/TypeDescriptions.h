#pragma once
// The ROS 2 message types depthview_ros2 sends, described as ROS 2 Jazzy defines them,
// for their type hashes.
#include "TypeHash.h"

#include <vector>

namespace TypeDescriptions {
const std::vector<TypeHash::Description>& all();
}  // namespace TypeDescriptions
