#pragma once
// The distance between the sensor's depth and colour cameras, for the static transforms.
#include <SensorCapture.h>

namespace SensorBaseline {

// The PrimeSense family's 25 mm, where the sensor does not say.
constexpr double kUsualMetres = 0.025;

// What the sensor reports (OpenNI's DCRCDIS, in centimetres), or kUsualMetres with
// `reported` false.
double metres(SensorCapture& capture, bool& reported);

}  // namespace SensorBaseline
