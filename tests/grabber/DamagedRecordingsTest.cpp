// Damaged recordings, made from good ones by a fixed-seed generator: cut short at random
// places, or a few bytes changed at random. OpenNI crashes or hangs on some of them while
// it opens them; the grabber must not. Every file either plays or is refused with a
// warning line, and the process survives all of them.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int kShards = 6;
constexpr int kFilesPerShard = 50;  // 300 in all

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The good recordings: the recording tool's uncompressed one, and the same re-recorded
// by OpenNI's own Sample-NiConvertXToONI with OpenNI's default codecs (16zT depth, JPEG
// colour), shaped like a real sensor's.
std::vector<std::string> goodRecordings() {
    static const std::vector<std::string> paths = [] {
        RecordingSpec spec;
        spec.depth.width = spec.image.width = 160;
        spec.depth.height = spec.image.height = 120;
        spec.frameCount = 3;
        spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
            for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<XnDepthPixel>(500 + (i * 7 + frame) % 4000);
        };
        std::vector<std::string> result{Fixtures::writeRecording("damaged-source.oni", spec)};
        const std::string converted = Fixtures::dataPath("damaged-source-converted.oni");
        const std::string command = "Sample-NiConvertXToONI '" + result[0] + "' '" + converted + "' >/dev/null 2>&1";
        if (access("/usr/bin/Sample-NiConvertXToONI", X_OK) == 0 && std::system(command.c_str()) == 0) {
            result.push_back(converted);
        }
        return result;
    }();
    return paths;
}

class DamagedRecordings : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { GrabberTesting::logQuietly(); }
};

TEST_P(DamagedRecordings, EachPlaysOrIsRefusedWithALine) {
#ifdef DEPTHVIEW_THREAD_SANITIZER
    // ThreadSanitizer ends the child the probe opens recordings in, so this build opens
    // them directly, and the damaged ones crash OpenNI as they would without the probe.
    GTEST_SKIP() << "the recording probe does not run under ThreadSanitizer";
#endif
    const int shard = GetParam();
    std::mt19937 random(20261221u + static_cast<unsigned>(shard));
    const std::vector<std::string> sources = goodRecordings();
    int played = 0, refused = 0, caughtInTheProbe = 0;
    for (int i = 0; i < kFilesPerShard; ++i) {
        const std::string good = readAll(sources[static_cast<std::size_t>(i) % sources.size()]);
        std::string damaged = good;
        if (i % 2 == 0) {
            damaged.resize(random() % good.size());
        } else {
            // Anywhere, or (every other time) in the first two kilobytes, where the file's
            // header and its nodes' declarations are.
            const std::size_t span = i % 4 == 1 ? damaged.size() : std::min<std::size_t>(2048, damaged.size());
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < changes; ++k) damaged[random() % span] = static_cast<char>(random());
        }
        const std::string name = "damaged-" + std::to_string(shard) + "-" + std::to_string(i) + ".oni";
        const std::string path = Fixtures::writeFile(name, damaged);
        SCOPED_TRACE(path);
        ConsoleCapture capture;
        bool ready;
        {
            OpenNIGrabber grabber;
            grabber.useTexture = false;
            ready = grabber.setupWithFile(path);
            for (int k = 0; k < 3; ++k) {
                grabber.update();
                grabber.getDistanceAt(10, 10);
                grabber.getPointCloud();
            }
        }
        capture.stop();
        if (ready) {
            ++played;
        } else {
            ++refused;
            const auto warnings = linesStartingWith(capture.outLines(), "[OpenNIGrabber:warning] ");
            EXPECT_EQ(warnings.size(), 1u) << capture.out();
            caughtInTheProbe += !warnings.empty() && warnings[0].find(" is damaged: OpenNI ") != std::string::npos;
        }
        if (std::getenv("DEPTHVIEW_KEEP_CORPUS") == nullptr) std::remove(path.c_str());
    }
    std::printf("shard %d of %zu sources: %d played, %d refused (%d of them crashed or hung OpenNI in the probe)\n",
                shard, sources.size(), played, refused, caughtInTheProbe);
}

INSTANTIATE_TEST_SUITE_P(Shards, DamagedRecordings, ::testing::Range(0, kShards));

}  // namespace
