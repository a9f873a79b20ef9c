// depthview-frame-reader [RECORDING.oni | CONFIG.xml | SERIAL | INDEX] [--frames N]: takes frames as values, the way
// a processing program would: it waits for each frame set newer than the one it has,
// prints its depth frame's ID, the device's timestamp, the depth at the centre and how
// many sets it missed, and stops after N sets (default 30). No window, no GL.
#include <FrameSet.h>
#include <SensorCapture.h>
#include <ofLog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    std::string source;
    long wanted = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--frames" && i + 1 < argc) {
            wanted = std::strtol(argv[++i], nullptr, 10);
        } else if (argument.rfind("-", 0) == 0) {
            std::fprintf(stderr, "usage: depthview-frame-reader [RECORDING.oni | CONFIG.xml | SERIAL | INDEX] [--frames N]\n");
            return 2;
        } else {
            source = argument;
        }
    }
    ofSetLogLevel(OF_LOG_WARNING);
    SensorCapture capture;
    capture.setFrameSetsOnly(true);  // this program reads frame sets alone: one copy a frame
    // A recording, a configuration, a sensor's serial or index, or (none) the default.
    if (!capture.open(source)) return 1;  // the capture has said why

    std::uint64_t had = 0;
    for (long taken = 0; taken < wanted;) {
        const std::shared_ptr<const FrameSet> frames = capture.waitForFrames(had, std::chrono::seconds(2));
        if (!frames) {
            // A recording whose streams have ended (or never began) sends nothing more; a
            // sensor may come back, so the reader waits for it.
            if (capture.isPlayingRecording() && !capture.isReady()) {
                std::fprintf(stderr, "depthview-frame-reader: the recording sends no more frames; %ld of %ld frame sets read\n",
                             taken, wanted);
                return 1;
            }
            std::printf("no new frame for 2 s\n");
            continue;
        }
        const unsigned long long missed = had == 0 ? 0 : frames->sequence - had - 1;
        had = frames->sequence;
        ++taken;
        if (!frames->depth) continue;  // colour only so far
        const DepthFrame& depth = *frames->depth;
        const int w = depth.millimetres.getWidth(), h = depth.millimetres.getHeight();
        std::printf("depth frame %u at %.3f s: %u mm at the centre (%llu missed)\n", depth.frameId,
                    static_cast<double>(depth.timestamp) / 1e6, depth.millimetres[static_cast<std::size_t>(h / 2) * w + w / 2],
                    missed);
    }
    return 0;
}
