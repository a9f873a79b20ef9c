#pragma once
// What the virtual device's nodes share, as the parts of one sensor do.
//
// The clock: it starts when the first node starts generating, and every node's frame n is
// due n frame periods after that. Stopping and starting a node, or a reader that misses
// frames, changes nothing about it: frames keep their times and IDs, and the scene goes
// on, as on a real sensor.
//
// The connection: a node put into an error state (as when the sensor is unplugged) takes
// the whole device off line, so no node sends frames until every node is OK again. Only
// the node it was set on reports the error state.
#include <chrono>

namespace VirtualSensor {
namespace DeviceClock {

std::chrono::steady_clock::time_point start();

}  // namespace DeviceClock

namespace DeviceConnection {

// One node's error state went from OK to an error (true) or back (false).
void nodeFailed(bool failed);
// Whether the device sends nothing: a node in an error state, or the file named by
// DEPTHVIEW_VIRTUAL_SENSOR_UNPLUGGED_WHILE exists (a stalled sensor, for process tests).
bool isOffLine();
// With DEPTHVIEW_VIRTUAL_SENSOR_UNPLUG_ENDS_NODES set as well, that file stands for a
// pulled cable as a real sensor's driver knows it: while it exists OpenNI finds no device,
// and a node that was generating when it appeared never sends again (a new node, made
// once the file is gone, does).
bool unplugEndsNodes();
bool isUnplugged();

}  // namespace DeviceConnection

}  // namespace VirtualSensor
