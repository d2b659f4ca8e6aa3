// Speed of the per-object matrix work (identity, translate, three rotations,
// scale, modelview product, normal matrix) next to a 64-byte matrix copy,
// the cheapest thing a matrix operation can be.
// Depends on: render/transforms.h, Google Benchmark.
#include <benchmark/benchmark.h>

#include <cstring>

#include "render/transforms.h"

namespace {

constexpr size_t MATRIX_BYTES = 16 * sizeof(float);

// Baseline: copy one matrix.
void BM_Baseline_MatrixCopy64(benchmark::State& state) {
    float src[16];
    float dst[16];
    for (int i = 0; i < 16; ++i) src[i] = static_cast<float>(i);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src);
        std::memcpy(dst, src, MATRIX_BYTES);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_MatrixCopy64);

// What the scene renderer does for one drawn object.
void BM_PerObjectSequence(benchmark::State& state) {
    transforms_reset();
    matrix_translate(MATRIX_VIEW, 0.0f, -2.0f, -12.0f);
    matrix_rotate_y(MATRIX_VIEW, 20.0f);
    float angle = 0.0f;
    for (auto _ : state) {
        matrix_set_identity(MATRIX_MODEL);
        matrix_translate(MATRIX_MODEL, 1.0f, 2.0f, 3.0f);
        matrix_rotate_x(MATRIX_MODEL, angle);
        matrix_rotate_y(MATRIX_MODEL, angle * 0.5f);
        matrix_rotate_z(MATRIX_MODEL, angle * 0.25f);
        matrix_scale(MATRIX_MODEL, 1.5f, 0.75f, 2.0f);
        modelview_update();
        normal_matrix_update();
        benchmark::DoNotOptimize(transform_state.normal);
        benchmark::ClobberMemory();
        angle += 0.37f;
        if (angle > 360.0f) angle -= 360.0f;
    }
}
BENCHMARK(BM_PerObjectSequence);

void BM_Rotate(benchmark::State& state) {
    transforms_reset();
    float angle = 0.0f;
    for (auto _ : state) {
        matrix_rotate_z(MATRIX_MODEL, angle);
        benchmark::ClobberMemory();
        angle += 0.37f;
        if (angle > 360.0f) angle -= 360.0f;
    }
}
BENCHMARK(BM_Rotate);

void BM_ModelviewUpdate(benchmark::State& state) {
    transforms_reset();
    matrix_rotate_x(MATRIX_MODEL, 30.0f);
    matrix_rotate_y(MATRIX_VIEW, 40.0f);
    for (auto _ : state) {
        modelview_update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ModelviewUpdate);

void BM_NormalMatrixUpdate(benchmark::State& state) {
    transforms_reset();
    matrix_rotate_x(MATRIX_MODEL, 30.0f);
    matrix_scale(MATRIX_MODEL, 2.0f, 1.0f, 0.5f);
    modelview_update();
    for (auto _ : state) {
        normal_matrix_update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NormalMatrixUpdate);

}  // namespace
