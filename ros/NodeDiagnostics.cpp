/*
 * Turns one reading into a DiagnosticArray with a single status: CameraStatus works out the level,
 * text and values, and the code here copies them into the message's fields.
 */
#include "NodeDiagnostics.h"

namespace NodeDiagnostics {

diagnostic_msgs::DiagnosticArray message(const Reading& reading, const ros::Time& now) {
    diagnostic_msgs::DiagnosticStatus status;
    status.name = reading.name;
    status.hardware_id = reading.hardwareId;
    status.level = CameraStatus::level(reading);
    status.message = CameraStatus::message(reading);
    for (const auto& pair : CameraStatus::values(reading)) {
        diagnostic_msgs::KeyValue value;
        value.key = pair.first;
        value.value = pair.second;
        status.values.push_back(value);
    }
    diagnostic_msgs::DiagnosticArray array;
    // DiagnosticStatus has no stamp of its own, so the time goes in the array's header.
    array.header.stamp = now;
    array.status.push_back(status);
    return array;
}

}  // namespace NodeDiagnostics
