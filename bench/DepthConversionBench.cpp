// Depth conversion (grey RGBA plus the raw copy) against three baselines doing the same
// work: the literal per-pixel formula with the same saturation, raw copy and row loop,
// compiled with the same options, written two ways: one sample at a time with a branch
// (scalar: divss) and without branches, so the compiler vectorises it (divps) and the
// project's conversion is held against the best a plain loop gets; and the memory floor,
// which reads each sample once (2 bytes) and writes 6 bytes for it with next to no
// arithmetic. A memcpy of 6 bytes a pixel is kept for comparison with earlier figures.
#include "conversion/DepthColourMapper.h"
#include "conversion/DepthGreyConverter.h"
#include "SyntheticScene.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace depthview;  // the capture library's own helpers

namespace {

struct Frame {
    int width, height;
    std::vector<std::uint16_t> depth;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint16_t> raw;
    std::vector<std::uint32_t> words;  // the same RGBA bytes, for the vectorised loop's stores
    explicit Frame(int w, int h)
        : width(w), height(h), depth(static_cast<std::size_t>(w) * h), rgba(depth.size() * 4), raw(depth.size()),
          words(depth.size()) {
        SyntheticScene::renderDepth(7, w, h, depth.data());
    }
};

// The formula as written, one sample at a time, with saturation at 255.
inline std::uint32_t literalWord(std::uint16_t d, float maxDepth) {
    if (d == 0) return 0;
    const float q = maxDepth / 255.0f;
    const float quotient = static_cast<float>(d) / q;
    const std::uint32_t g = quotient >= 255.0f ? 255u : static_cast<std::uint32_t>(quotient);
    return g | (g << 8) | (g << 16) | 0xFF000000u;
}

void literalFormula(benchmark::State& state) {
    Frame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const float maxDepth = 10000.0f;
    for (auto _ : state) {
        for (int row = 0; row < f.height; ++row) {
            const std::size_t first = static_cast<std::size_t>(row) * f.width;
            const std::uint16_t* source = f.depth.data() + first;
            std::memcpy(f.raw.data() + first, source, static_cast<std::size_t>(f.width) * 2);
            std::uint8_t* rgba = f.rgba.data() + first * 4;
            for (int i = 0; i < f.width; ++i) {
                const std::uint32_t word = literalWord(source[i], maxDepth);
                std::memcpy(rgba + 4 * i, &word, 4);
            }
        }
        benchmark::DoNotOptimize(f.rgba.data());
        benchmark::DoNotOptimize(f.raw.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(f.depth.size()));
}

// The same formula without a branch: the division, the saturation and the "no reading"
// case as selects, which the compiler turns into packed instructions.
void vectorisableFormula(benchmark::State& state) {
    Frame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const float q = 10000.0f / 255.0f;
    for (auto _ : state) {
        for (int row = 0; row < f.height; ++row) {
            const std::size_t first = static_cast<std::size_t>(row) * f.width;
            const std::uint16_t* source = f.depth.data() + first;
            std::memcpy(f.raw.data() + first, source, static_cast<std::size_t>(f.width) * 2);
            std::uint32_t* words = f.words.data() + first;
            for (int i = 0; i < f.width; ++i) {
                const float quotient = static_cast<float>(source[i]) / q;
                const std::uint32_t g = static_cast<std::uint32_t>(static_cast<std::int32_t>(quotient < 255.0f ? quotient : 255.0f));
                const std::uint32_t word = (g * 0x010101u) | 0xFF000000u;
                words[i] = source[i] != 0 ? word : 0u;
            }
        }
        benchmark::DoNotOptimize(f.words.data());
        benchmark::DoNotOptimize(f.raw.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(f.depth.size()));
}

// Read 2 bytes, write 6 bytes a pixel: the raw copy and a word that costs one OR.
void memoryFloor(benchmark::State& state) {
    Frame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        for (int row = 0; row < f.height; ++row) {
            const std::size_t first = static_cast<std::size_t>(row) * f.width;
            const std::uint16_t* source = f.depth.data() + first;
            std::uint16_t* raw = f.raw.data() + first;
            std::uint8_t* rgba = f.rgba.data() + first * 4;
            for (int i = 0; i < f.width; ++i) {
                const std::uint16_t d = source[i];
                raw[i] = d;
                const std::uint32_t word = d | 0xFF000000u;
                std::memcpy(rgba + 4 * i, &word, 4);
            }
        }
        benchmark::DoNotOptimize(f.rgba.data());
        benchmark::DoNotOptimize(f.raw.data());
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

// The viewer's other colourings, as the capture thread runs them: the raw copy, then the
// histogram (counted afresh for every frame) or the rainbow (a table made once).
void colouredConversion(benchmark::State& state, DepthColouring colouring) {
    Frame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    DepthColourMapper mapper;
    const MapPlacement placement = MapPlacement::place(f.width, f.height, f.width, f.height, 0, 0);
    for (auto _ : state) {
        std::memcpy(f.raw.data(), f.depth.data(), f.depth.size() * 2);
        mapper.convert(colouring, f.depth.data(), placement, f.rgba.data(), f.width, 10000.0f, 500, 4500);
        benchmark::DoNotOptimize(f.rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(f.depth.size()));
}

void histogramConversion(benchmark::State& state) { colouredConversion(state, DepthColouring::Histogram); }
void rainbowConversion(benchmark::State& state) { colouredConversion(state, DepthColouring::Rainbow); }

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
BENCHMARK(vectorisableFormula)->Args({320, 240})->Args({640, 480});
BENCHMARK(projectConversion)->Args({320, 240})->Args({640, 480});
BENCHMARK(memoryFloor)->Args({320, 240})->Args({640, 480});
BENCHMARK(histogramConversion)->Args({320, 240})->Args({640, 480});
BENCHMARK(rainbowConversion)->Args({320, 240})->Args({640, 480});
BENCHMARK(memcpySameBytes)->Args({320, 240})->Args({640, 480});
BENCHMARK_MAIN();
