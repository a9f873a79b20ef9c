#pragma once
// depthview --list: the sensors OpenNI can open, one line each.
#include <iosfwd>

namespace DeviceList {
// Prints them to `out`, or why there is none to `err`; the exit status (0: some, 1: none).
int print(std::ostream& out, std::ostream& err);
}  // namespace DeviceList
