// viewer_pace [SECONDS] [WIDTHxHEIGHT]: runs the viewer itself on a 30 fps recording of
// that size (default 320x240) for SECONDS (default 20) and prints the frames drawn per
// second, the recorded depth frames shown and those that never reached the screen, the
// frames drawn per shown sensor frame, the process's CPU time per shown sensor frame, and
// the main thread's per drawn frame (what a frame costs the loop: with the GL driver's
// own threads, what they do is in the process's figure only), and the GL renderer. On the X display in DISPLAY when
// there is one (offscreen swaps cost nothing and say little), offscreen otherwise.
#include "RecordingWriter.h"
#include "testApp.h"

#include <ofAppRunner.h>
#include <ofAppTesting.h>
#include <ofLog.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ctime>
#include <string>

namespace {

constexpr int kRecordedFrames = 30;
// Every sample of recorded frame i is 1000 + i, so the screen's frame can be told apart.
constexpr int kFirstDepth = 1000;

// The viewer itself (its set-up, loop settings and drawing), counting what it shows.
class PacedViewer : public testApp {
public:
    explicit PacedViewer(const ViewerArguments& arguments) : testApp(arguments) {}

    void update() override {
        testApp::update();
        if (!grabber.isFrameNew) return;
        const int frame = static_cast<int>(grabber.getDistanceAt(0, 0)) - kFirstDepth;
        if (frame < 0 || frame >= kRecordedFrames || frame == lastFrame) return;
        if (lastFrame >= 0) dropped += (frame - lastFrame - 1 + kRecordedFrames) % kRecordedFrames;
        lastFrame = frame;
        ++depthFramesShown;
    }

    int lastFrame = -1;
    long depthFramesShown = 0;
    long dropped = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    ofSetLogLevel(OF_LOG_WARNING);
    const std::string path = "/tmp/depthview-pace-" + std::to_string(getpid()) + ".oni";
    RecordingSpec spec;
    spec.frameCount = kRecordedFrames;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &spec.depth.width, &spec.depth.height) != 2) {
        std::fprintf(stderr, "viewer_pace: a size is WIDTHxHEIGHT, as 640x480\n");
        return 2;
    }
    spec.image.width = spec.depth.width;
    spec.image.height = spec.depth.height;
    spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
        std::fill(depth.begin(), depth.end(), static_cast<XnDepthPixel>(kFirstDepth + frame));
    };
    std::string error;
    if (!writeRecording(path, spec, error)) {
        std::fprintf(stderr, "cannot write the recording %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ofSetupOpenGL(1280, 720, 0);
    timespec cpuStart, mainStart;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &mainStart);
    const char* viewerArguments[] = {"depthview", path.c_str()};
    auto* app = new PacedViewer(ViewerArguments::parse(2, viewerArguments, std::cout, std::cerr));
    long screens = 0, shown = 0, dropped = 0;
    std::function<bool(unsigned long long)> countFrames = [&](unsigned long long frame) {
        screens = static_cast<long>(frame) + 1;
        shown = app->depthFramesShown;
        dropped = app->dropped;
        return ofGetElapsedTimef() < seconds;
    };
    std::string renderer;
    ofSetFrameHook([&, hook = std::move(countFrames)](unsigned long long frame) {
        if (renderer.empty()) renderer = ofGetRendererDescription();
        return hook(frame);
    });
    ofRunApp(app);
    timespec cpuEnd, mainEnd;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &mainEnd);
    const auto secondsBetween = [](const timespec& a, const timespec& b) {
        return static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
    };
    const double cpu = secondsBetween(cpuStart, cpuEnd), mainThread = secondsBetween(mainStart, mainEnd);
    std::remove(path.c_str());
    std::printf("viewer_pace: %.0f s on %s, %.1f frames drawn a second, %ld recorded depth frames shown "
                "(%.1f a second, the recording has 30), %ld dropped; %.2f frames drawn and %.2f ms of CPU "
                "per shown sensor frame, %.2f ms of the main thread's per drawn frame; %s %dx%d, %s\n",
                seconds, std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "offscreen", screens / seconds,
                shown, shown / seconds, dropped, shown > 0 ? static_cast<double>(screens) / shown : 0.0,
                shown > 0 ? 1000.0 * cpu / shown : 0.0, screens > 0 ? 1000.0 * mainThread / screens : 0.0,
                "recording", spec.depth.width, spec.depth.height, renderer.c_str());
    return 0;
}
