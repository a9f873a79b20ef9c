// compressedDepth's codecs on 640 x 480 depth: the PNG the ROS node sent before (libpng's
// default filters and level, the kit's encoder), the PNG it sends now (level 1, no
// filters), and RVL; each on the virtual sensor's scene as it renders it (flat surfaces,
// which flatter every codec) and on the same scene as a structured-light sensor returns
// it: depth in steps of disparity, noise of about half a step, and pixels lost along
// depth edges. "bytes" is the payload a frame, header included.
#include "SyntheticScene.h"

#include <CompressedImages.h>
#include <FramePacking.h>
#include <ofImage.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 16;
constexpr float kDisparityScale = 350877.0f;  // mm: depth z has disparity kDisparityScale / z

std::vector<DepthFrame> sceneFrames(bool sensorLike) {
    std::mt19937 random(2017);
    std::normal_distribution<float> unit(0.0f, 1.0f);
    std::vector<DepthFrame> frames(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        DepthFrame& frame = frames[static_cast<std::size_t>(f)];
        frame.millimetres.allocate(kWidth, kHeight, 1);
        std::uint16_t* depth = frame.millimetres.getPixels();
        SyntheticScene::renderDepth(f * 5, kWidth, kHeight, depth);
        if (!sensorLike) continue;
        std::vector<std::uint16_t> clean(depth, depth + kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
                if (clean[i] == 0) continue;
                // Lost where the surface jumps, as the projector's pattern breaks there.
                const int right = x + 1 < kWidth ? clean[i + 1] : clean[i];
                const int below = y + 1 < kHeight ? clean[i + kWidth] : clean[i];
                if (std::abs(right - clean[i]) > 200 || std::abs(below - clean[i]) > 200) {
                    if (random() % 3 != 0) {
                        depth[i] = 0;
                        continue;
                    }
                }
                // A structured-light sensor measures disparity and reports depth from
                // it: steps of z^2 / kDisparityScale mm (2.85 mm at 1 m, 46 mm at 4 m),
                // and the disparity wanders by about half a step.
                const float disparity = kDisparityScale / clean[i] + 0.5f * unit(random);
                const long stepped = std::lround(kDisparityScale / std::round(disparity));
                depth[i] = static_cast<std::uint16_t>(stepped < 1 ? 1 : stepped > 65535 ? 65535 : stepped);
            }
        }
    }
    return frames;
}

const std::vector<DepthFrame>& frames(bool sensorLike) {
    static const std::vector<DepthFrame> flat = sceneFrames(false), noisy = sceneFrames(true);
    return sensorLike ? noisy : flat;
}

void report(benchmark::State& state, std::size_t bytes, std::size_t count) {
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(count);
    state.counters["ratio"] = static_cast<double>(kWidth * kHeight * 2) * static_cast<double>(count) / static_cast<double>(bytes);
}

void pngDefault(benchmark::State& state) {
    const auto& all = frames(state.range(0) != 0);
    std::size_t bytes = 0, count = 0;
    for (auto _ : state) {
        std::string png;
        ofEncodePng(all[count % all.size()].millimetres, png);
        bytes += png.size() + 12;
        ++count;
        benchmark::DoNotOptimize(png.data());
    }
    report(state, bytes, count);
}

void codec(benchmark::State& state, CompressedImages::DepthCodec which) {
    const auto& all = frames(state.range(0) != 0);
    std::size_t bytes = 0, count = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> payload = CompressedImages::compressedDepth(all[count % all.size()], which);
        bytes += payload.size();
        ++count;
        benchmark::DoNotOptimize(payload.data());
    }
    report(state, bytes, count);
}

void pngFast(benchmark::State& state) { codec(state, CompressedImages::DepthCodec::Png); }

// The browser view's compact stream: the raw samples deflated (no PNG around them).
void pageDeflate(benchmark::State& state) {
    const auto& all = frames(state.range(0) != 0);
    std::size_t bytes = 0, count = 0;
    for (auto _ : state) {
        const PackedFrame packed = FramePacking::pack(&all[count % all.size()], nullptr, nullptr);
        bytes += packed.depth.size();
        ++count;
        benchmark::DoNotOptimize(packed.depth.data());
    }
    report(state, bytes, count);
}
void rvl(benchmark::State& state) { codec(state, CompressedImages::DepthCodec::Rvl); }

}  // namespace

// Argument 0: the scene as rendered; 1: as a sensor returns it.
BENCHMARK(pngDefault)->ArgName("sensor_like")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pngFast)->ArgName("sensor_like")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(rvl)->ArgName("sensor_like")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pageDeflate)->ArgName("sensor_like")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
