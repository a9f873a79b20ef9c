// depthview-probe [RECORDING.oni | CONFIG.xml | SERIAL | INDEX] [--seconds N]: the capture library without a window.
// Plays a recording or opens the sensor (data/OpenNIGrabber_config.xml beside the
// executable by default), prints the distance at the centre of the depth map and the
// frames a second once a second, and exits after N seconds (default 5). An example of
// headless use: no GL context, so the capture keeps its frames as pixels only.
#include <SensorCapture.h>
#include <ofLog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::string source;
    double seconds = 5;
    const char* const usage = "usage: depthview-probe [RECORDING.oni | CONFIG.xml | SERIAL | INDEX] [--seconds N]\n";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seconds") {
            char* end = nullptr;
            seconds = i + 1 < argc ? std::strtod(argv[++i], &end) : 0;
            if (end == nullptr || end == argv[i] || *end != '\0' || !(seconds > 0)) {
                std::fprintf(stderr, "depthview-probe: --seconds needs a number of seconds above 0\n%s", usage);
                return 2;
            }
        } else if (argument == "--help" || argument == "-h") {
            std::printf("%s", usage);
            return 0;
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "depthview-probe: unknown option '%s'\n%s", argument.c_str(), usage);
            return 2;
        } else {
            source = argument;
        }
    }
    ofSetLogLevel(OF_LOG_WARNING);  // the set-up lines stay out of the way
    SensorCapture capture;
    const bool ready = capture.open(source);
    if (!ready) return 1;  // the capture has said why

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto nextReport = Clock::now() + std::chrono::seconds(1);
    int frames = 0;
    while (Clock::now() < end) {
        capture.update();
        frames += capture.isFrameNew;
        if (Clock::now() >= nextReport) {
            const float centre = capture.getDistanceAt(capture.width / 2, capture.height / 2);
            std::printf("centre %.0f mm, %d frames a second\n", centre, frames);
            std::fflush(stdout);
            frames = 0;
            nextReport += std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
