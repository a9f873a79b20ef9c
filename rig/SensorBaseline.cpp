/*
 * Reads the camera distance from OpenNI in centimetres, so 2.5 becomes 0.025 m; an invalid
 * generator, a failed read or a value not above zero gives the default.
 */
#include "SensorBaseline.h"

namespace SensorBaseline {

double metres(SensorCapture& capture, bool& reported) {
    double centimetres = 0;
    reported = capture.depthGenerator.IsValid() && capture.depthGenerator.GetRealProperty("DCRCDIS", centimetres) == XN_STATUS_OK &&
               centimetres > 0;
    return reported ? centimetres / 100.0 : kUsualMetres;
}

}  // namespace SensorBaseline
