#include "NodeDiagnostics.h"

#include <cstdio>

namespace NodeDiagnostics {

namespace {

diagnostic_msgs::KeyValue value(const std::string& key, const std::string& text) {
    diagnostic_msgs::KeyValue pair;
    pair.key = key;
    pair.value = text;
    return pair;
}

std::string fixed(double number, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    return text;
}

}  // namespace

diagnostic_msgs::DiagnosticArray message(const Reading& reading, const ros::Time& now) {
    diagnostic_msgs::DiagnosticStatus status;
    status.name = reading.name;
    status.hardware_id = reading.hardwareId;
    status.level = reading.delivering ? diagnostic_msgs::DiagnosticStatus::OK : diagnostic_msgs::DiagnosticStatus::WARN;
    status.message = reading.delivering ? "publishing" : "the sensor sends no new frames";
    status.values = {value("depth rate (Hz)", fixed(reading.depthRate, 1)),
                     value("colour rate (Hz)", fixed(reading.colourRate, 1)),
                     value("frame sets", std::to_string(reading.frameSets)),
                     value("frame sets missed", std::to_string(reading.missedSets)),
                     value("stamp offset (s)", fixed(static_cast<double>(reading.stampOffsetNanos) / 1e9, 6)),
                     value("device clock drift (ppm)", fixed(reading.driftPpm, 1)),
                     value("stamp offset taken afresh", std::to_string(reading.stampAnchors))};
    diagnostic_msgs::DiagnosticArray array;
    array.header.stamp = now;
    array.status.push_back(status);
    return array;
}

}  // namespace NodeDiagnostics
