// recording_open_bench RECORDING.oni [RUNS]: what opening a recording costs, part by part:
// the checks made before OpenNI sees the file (the scan of its records, map sizes and
// frame structure; the child probe) and the whole setupWithFile, as medians of RUNS (default 5). Run it on
// a long recording (a 60-second 640 x 480 one from `depthview --record`).
#include "vetting/RecordingProbe.h"
#include "vetting/RecordingScan.h"

#include <OpenNIGrabber.h>
#include <ofLog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace depthview;  // the capture library's own helpers

namespace {

double medianMilliseconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: recording_open_bench RECORDING.oni [RUNS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ofSetLogLevel(OF_LOG_WARNING);
    const double scan = medianMilliseconds(runs, [&] { RecordingScan::scan(path); });
    const double probe = medianMilliseconds(runs, [&] { RecordingProbe::probe(path); });
    const double setup = medianMilliseconds(runs, [&] {
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        grabber.setupWithFile(path);
    });
    std::printf("%s, median of %d runs:\n", path.c_str(), runs);
    std::printf("  scan (map sizes, structure) %8.1f ms\n", scan);
    std::printf("  child probe        %8.1f ms\n", probe);
    std::printf("  setupWithFile      %8.1f ms (all of the above, OpenNI opening it, and the grabber's start)\n", setup);
    return 0;
}
