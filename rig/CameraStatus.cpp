/*
 * Turns one Reading into a level, a message and text pairs, keeping no state; level and message
 * both follow delivering alone, so they agree.
 */
#include "CameraStatus.h"

#include <cstdio>

namespace CameraStatus {

namespace {

std::string fixed(double number, int decimals) {
    char text[64];
    // Text longer than 63 characters is cut, never written past the buffer.
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    return text;
}

}  // namespace

std::uint8_t level(const Reading& reading) { return reading.delivering ? 0 : 1; }

const char* message(const Reading& reading) { return reading.delivering ? "publishing" : "the sensor sends no new frames"; }

// Nanoseconds become seconds with six decimals: 1500000 gives "0.001500".
std::vector<std::pair<std::string, std::string>> values(const Reading& reading) {
    return {{"depth rate (Hz)", fixed(reading.depthRate, 1)},
            {"colour rate (Hz)", fixed(reading.colourRate, 1)},
            {"frame sets", std::to_string(reading.frameSets)},
            {"frame sets missed", std::to_string(reading.missedSets)},
            {"stamp offset (s)", fixed(static_cast<double>(reading.stampOffsetNanos) / 1e9, 6)},
            {"device clock drift (ppm)", fixed(reading.driftPpm, 1)},
            {"stamp offset taken afresh", std::to_string(reading.stampAnchors)}};
}

}  // namespace CameraStatus
