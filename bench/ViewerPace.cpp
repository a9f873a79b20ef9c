// viewer_pace [SECONDS]: runs the viewer's own update and draw on a 30 fps recording for
// SECONDS (default 20) and prints the frames shown per second and the recorded depth
// frames that never reached the screen.
#include "RecordingWriter.h"
#include "testApp.h"

#include <ofAppRunner.h>
#include <ofAppTesting.h>
#include <ofLog.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kRecordedFrames = 30;
// Every sample of recorded frame i is 1000 + i, so the screen's frame can be told apart.
constexpr int kFirstDepth = 1000;

class PacedViewer : public testApp {
public:
    explicit PacedViewer(std::string path) : recording(std::move(path)) {}

    void setup() override { grabber.setupWithFile(recording); }

    void update() override {
        testApp::update();
        if (!grabber.isFrameNew) return;
        const int frame = static_cast<int>(grabber.getDistanceAt(0, 0)) - kFirstDepth;
        if (frame < 0 || frame >= kRecordedFrames || frame == lastFrame) return;
        if (lastFrame >= 0) dropped += (frame - lastFrame - 1 + kRecordedFrames) % kRecordedFrames;
        lastFrame = frame;
        ++depthFramesShown;
    }

    std::string recording;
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
    spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
        std::fill(depth.begin(), depth.end(), static_cast<XnDepthPixel>(kFirstDepth + frame));
    };
    std::string error;
    if (!writeRecording(path, spec, error)) {
        std::fprintf(stderr, "cannot write the recording %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ofSetupOpenGL(1280, 720, 0);
    auto* app = new PacedViewer(path);
    long screens = 0, shown = 0, dropped = 0;
    ofSetFrameHook([&](unsigned long long frame) {
        screens = static_cast<long>(frame) + 1;
        shown = app->depthFramesShown;
        dropped = app->dropped;
        return ofGetElapsedTimef() < seconds;
    });
    ofRunApp(app);
    std::remove(path.c_str());
    std::printf("viewer_pace: %.0f s, %.1f frames drawn a second, %ld recorded depth frames shown "
                "(%.1f a second, the recording has 30), %ld dropped\n",
                seconds, screens / seconds, shown, shown / seconds, dropped);
    return 0;
}
