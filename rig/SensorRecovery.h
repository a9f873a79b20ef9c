#pragma once
// A live sensor that has sent nothing for a while (its cable pulled, its power lost) is
// opened again, by its serial, in a capture of its own, as often as it takes: a real
// sensor's OpenNI nodes never send again once it was unplugged, even when it is back.
// A node keeps its capture in a std::unique_ptr and hands it to check() in its loop.
#include <DeviceChoice.h>
#include <SensorCapture.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class SensorRecovery {
public:
    // Makes a capture set up as the node wants it and opens `choice` in it; null when
    // nothing could be opened (the capture has said why).
    using Opener = std::function<std::unique_ptr<SensorCapture>(const DeviceChoice& choice)>;
    static constexpr std::chrono::seconds kQuietBeforeReopening{5};
    static constexpr std::chrono::seconds kBetweenTries{5};

    // `opened`: the node's capture as first opened; a recording is never reopened.
    SensorRecovery(std::string logName, const SensorCapture& opened, Opener open);
    // Each loop, from the node's thread: closes a capture that has been quiet for
    // kQuietBeforeReopening, and tries to open the sensor again every kBetweenTries while
    // it is away (`capture` is null meanwhile). True when `capture` is a new one.
    bool check(std::unique_ptr<SensorCapture>& capture);

private:
    using Clock = std::chrono::steady_clock;
    std::string logName;
    Opener open;
    bool live = false;
    DeviceChoice choice;  // by serial where the sensor tells it
    std::string named;    // "the sensor A00367...", for the lines
    Clock::time_point quietSince{}, nextTry{};
    bool quiet = false, saidAway = false;
};
