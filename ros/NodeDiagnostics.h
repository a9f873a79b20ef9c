#pragma once
// The node's status (CameraStatus.h) as the ROS 1 message /diagnostics carries.
#include "CameraStatus.h"

#include <diagnostic_msgs/DiagnosticArray.h>
#include <ros/time.h>

namespace NodeDiagnostics {

using Reading = CameraStatus::Reading;

diagnostic_msgs::DiagnosticArray message(const Reading& reading, const ros::Time& now);

}  // namespace NodeDiagnostics
