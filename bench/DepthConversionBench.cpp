// Depth conversion against the literal per-pixel formula and against memcpy of the bytes
// the conversion writes (RGBA plus the raw copy: 6 bytes a pixel).
#include "DepthGreyConverter.h"
#include "SyntheticScene.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Frame {
    int width, height;
    std::vector<std::uint16_t> depth;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint16_t> raw;
    explicit Frame(int w, int h)
        : width(w), height(h), depth(static_cast<std::size_t>(w) * h), rgba(depth.size() * 4), raw(depth.size()) {
        SyntheticScene::renderDepth(7, w, h, depth.data());
    }
};

void literalFormula(benchmark::State& state) {
    Frame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const float maxDepth = 10000.0f;
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.depth.size(); ++i) {
            const std::uint16_t d = f.depth[i];
            const float q = maxDepth / 255.0f;
            const auto g = static_cast<std::uint8_t>(static_cast<unsigned>(d / q));
            f.rgba[i * 4] = f.rgba[i * 4 + 1] = f.rgba[i * 4 + 2] = g;
            f.rgba[i * 4 + 3] = d == 0 ? 0 : 255;
        }
        benchmark::DoNotOptimize(f.rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(f.depth.size()));
}

void projectConversion(benchmark::State& state) {
    Frame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    DepthGreyConverter converter;
    converter.setMaxDepth(10000.0f);
    const MapPlacement placement = MapPlacement::place(f.width, f.height, f.width, f.height, 0, 0);
    for (auto _ : state) {
        converter.convertAndCopyRaw(f.depth.data(), placement, f.rgba.data(), f.raw.data(), f.width);
        benchmark::DoNotOptimize(f.rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(f.depth.size()));
}

void memcpySameBytes(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * state.range(1) * 6;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(bytes / 6));
}

}  // namespace

BENCHMARK(literalFormula)->Args({320, 240})->Args({640, 480});
BENCHMARK(projectConversion)->Args({320, 240})->Args({640, 480});
BENCHMARK(memcpySameBytes)->Args({320, 240})->Args({640, 480});
BENCHMARK_MAIN();
