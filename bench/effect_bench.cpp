// Speed of the effect-texture generators, one regeneration per iteration, on
// the image sizes a document gives them, beside a memcpy of the same number of
// bytes in the same run as the baseline. Also the mipmap builder's level pass.
// Depends on gen/effect, gen/texture and the transforms tables.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gen/effect.h"
#include "gen/texture.h"
#include "gen/tables.h"

namespace {

struct Tables {
    Tables() { tables_init(); }
};
const Tables tables;

void set_bytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Arguments: image side, bits per pixel.
void BM_Memcpy(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    const uint8_t bpp = static_cast<uint8_t>(state.range(1));
    const size_t bytes = effect_image_bytes(size, bpp);
    std::vector<uint8_t> src(bytes, 7), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, bytes);
}

// The parameter moves every iteration as it does with demo time.
template <uint8_t TYPE>
void BM_Effect(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    const uint8_t bpp = static_cast<uint8_t>(state.range(1));
    const size_t bytes = effect_image_bytes(size, bpp);
    std::vector<uint8_t> dst(bytes);
    EffectState* effect_state = effect_state_create(TYPE, size, bpp);
    float params[EFFECT_PARAM_COUNT] = {0.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        params[0] += 1.0f;
        params[1] += 0.5f;
        effect_render(TYPE, size, bpp, params, effect_state, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    effect_state_free(effect_state);
    set_bytes(state, bytes);
}

// The spread effect between steps of its parameter: a copy of the dot image.
void BM_EffectSpreadUnchanged(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    const uint8_t bpp = static_cast<uint8_t>(state.range(1));
    const size_t bytes = effect_image_bytes(size, bpp);
    std::vector<uint8_t> dst(bytes);
    EffectState* effect_state = effect_state_create(EFFECT_SPREAD, size, bpp);
    const float params[EFFECT_PARAM_COUNT] = {0.5f, 0.0f, 0.0f};
    for (auto _ : state) {
        effect_render(EFFECT_SPREAD, size, bpp, params, effect_state, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    effect_state_free(effect_state);
    set_bytes(state, bytes);
}

// The CPU part of one "Effect2D" loading step at the largest size: state and first image.
void BM_EffectLoadCpu(benchmark::State& state) {
    const uint8_t type = static_cast<uint8_t>(state.range(0));
    const uint32_t size = 512;
    const uint8_t bpp = 24;
    std::vector<uint8_t> dst(effect_image_bytes(size, bpp));
    const float params[EFFECT_PARAM_COUNT] = {3.0f, 1.0f, 0.0f};
    for (auto _ : state) {
        EffectState* effect_state = effect_state_create(type, size, bpp);
        effect_render(type, size, bpp, params, effect_state, dst.data());
        benchmark::DoNotOptimize(dst.data());
        effect_state_free(effect_state);
    }
}

// One mip level of a 1024 x 1024 RGBA image (4 MiB in, 1 MiB out).
void BM_MipLevel(benchmark::State& state) {
    const uint32_t side = 1024, channels = 4;
    std::vector<uint8_t> src(static_cast<size_t>(side) * side * channels, 9);
    std::vector<uint8_t> dst(src.size() / 4);
    for (auto _ : state) {
        mip_level_build(src.data(), side, side, channels, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, src.size());
}

void BM_MipMemcpy(benchmark::State& state) {
    std::vector<uint8_t> src(static_cast<size_t>(1024) * 1024 * 4, 9), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, src.size());
}

void image_sizes(benchmark::internal::Benchmark* b) {
    b->Args({512, 24})->Args({256, 24})->Args({512, 8})->Args({64, 24});
}

}  // namespace

BENCHMARK(BM_Memcpy)->Apply(image_sizes);
BENCHMARK(BM_Effect<EFFECT_RAMP>)->Apply(image_sizes);
BENCHMARK(BM_Effect<EFFECT_PLASMA>)->Apply(image_sizes);
BENCHMARK(BM_Effect<EFFECT_SPREAD>)->Apply(image_sizes);
BENCHMARK(BM_EffectSpreadUnchanged)->Apply(image_sizes);
BENCHMARK(BM_Effect<EFFECT_ROTATED_PLASMA>)->Apply(image_sizes);
BENCHMARK(BM_Effect<EFFECT_BANDS>)->Args({512, 24})->Args({256, 24})->Args({64, 24});
BENCHMARK(BM_EffectLoadCpu)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipMemcpy);
BENCHMARK(BM_MipLevel);
