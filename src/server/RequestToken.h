#pragma once
// The token a served request must carry (?token=T), for every server of the sensor.
#include <string>

namespace RequestToken {
// The request's ?token= value ("" when it has none, or its URI cannot be read).
std::string of(const std::string& uri);
// Compares without leaking through its time how much of the token matched.
bool matches(const std::string& given, const std::string& expected);
}  // namespace RequestToken
