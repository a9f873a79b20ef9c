// The main thread's share of the hand-off: one update() that uploads a 320 x 240 depth
// and colour frame, against bare glTexSubImage2D of the same bytes in the same context;
// and the time a publish holds the grabber's lock.
#include "OpenNIGrabber.h"
#include "RecordingWriter.h"

#include <ofAppRunner.h>
#include <ofLog.h>

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string recordingPath;

// Gives the benchmark the capture thread's own publishing step.
struct PublishingGrabber : OpenNIGrabber {
    using OpenNIGrabber::publishFrame;
};

void setUpStopped(OpenNIGrabber& grabber) {
    grabber.setupWithFile(recordingPath);
    grabber.waitForThread(true);
    for (int i = 0; i < 4; ++i) grabber.readFrame();  // depth and colour both delivered
}

void updateWithUpload(benchmark::State& state) {
    PublishingGrabber grabber;
    setUpStopped(grabber);
    for (auto _ : state) {
        state.PauseTiming();
        grabber.publishFrame(true, true);  // a frame in which both streams changed
        state.ResumeTiming();
        grabber.update();
        glFinish();
    }
}

// The same two uploads straight to GL, colour as RGB (how it went up before) or as RGBA
// (how update() sends it now).
void bareTexSubImage(benchmark::State& state) {
    const bool colourAsRgba = state.range(0) != 0;
    const GLenum colourFormat = colourAsRgba ? GL_RGBA : GL_RGB;
    std::vector<unsigned char> depth(320 * 240 * 4, 100), colour(320 * 240 * (colourAsRgba ? 4 : 3), 50);
    GLuint textures[2];
    glGenTextures(2, textures);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, colourFormat, 512, 256, 0, colourFormat, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        state.ResumeTiming();  // the same timing overhead as the update benchmark
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, depth.data());
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 320, 240, colourFormat, GL_UNSIGNED_BYTE, colour.data());
        glFinish();
    }
    glDeleteTextures(2, textures);
}

// A memcpy of the bytes update() uploads (depth and colour, 4 bytes a pixel each).
void memcpyOfTheUploadedBytes(benchmark::State& state) {
    std::vector<unsigned char> from(320 * 240 * 8, 100), to(from.size());
    for (auto _ : state) {
        state.PauseTiming();
        state.ResumeTiming();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void publishUnderTheLock(benchmark::State& state) {
    PublishingGrabber grabber;
    setUpStopped(grabber);
    for (auto _ : state) grabber.publishFrame(true, true);
}

}  // namespace

BENCHMARK(updateWithUpload)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareTexSubImage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(memcpyOfTheUploadedBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(publishUnderTheLock);

int main(int argc, char** argv) {
    ofSetLogLevel(OF_LOG_WARNING);
    recordingPath = "/tmp/depthview-handoff-bench-" + std::to_string(getpid()) + ".oni";
    RecordingSpec spec;
    spec.frameCount = 4;
    std::string error;
    if (!writeRecording(recordingPath, spec, error)) {
        std::fprintf(stderr, "cannot write the recording %s: %s\n", recordingPath.c_str(), error.c_str());
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ofSetupOpenGL(1280, 720, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(recordingPath.c_str());
    return 0;
}
