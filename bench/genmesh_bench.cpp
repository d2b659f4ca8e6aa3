// Speed of the generated-mesh updates, one per kind as a draw makes them
// (parameters moving every frame), of an unchanged ripple (skipped work) and
// of the normal recomputation, each against a memcpy of the mesh's positions
// and normals measured in the same run. After the timed loop every benchmark
// samples the operation and the memcpy alternately (thread CPU time) and
// reports the medians (op_us, memcpy_us) and their ratio (x_memcpy).
// Depends on: demo/genmesh, render/transforms (tables_init).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "demo/genmesh.h"
#include "gen/tables.h"
#include "tables_once.h"

namespace {

// Positions and normals: what a draw of the mesh reads.
size_t vertex_bytes(const Mesh& mesh) { return static_cast<size_t>(mesh.vertex_count) * 24; }

// Parameters of frame `frame` for a kind, moving as an animation would.
void frame_params(uint8_t kind, uint32_t frame, float p[GENMESH_UPDATE_PARAMS]) {
    const float f = static_cast<float>(frame % 1000);
    switch (kind) {
    case GENMESH_WATER_GRID: p[0] = f; break;                     // one step per update
    case GENMESH_RIPPLE_GRID: p[0] = f * 0.02f; break;            // always above the skip threshold
    case GENMESH_ROSE_FAN: p[0] = 0.3f + f * 0.001f; p[1] = 2.0f; break;
    case GENMESH_CONE_FAN: p[0] = 32.0f; p[1] = 1.0f + f * 0.01f; p[2] = 0.6f; break;
    case GENMESH_CYLINDER_PIPE: p[0] = 0.0f; p[1] = f * 0.001f; p[2] = 1.0f; p[3] = 2.0f; break;
    default: break;
    }
}

void BM_genmesh_update(benchmark::State& state) {
    ensure_tables();
    const auto kind = static_cast<uint8_t>(state.range(0));
    Genmesh g{};
    g.kind = kind;
    genmesh_create(kind, &g.state, &g.mesh);
    float p[GENMESH_UPDATE_PARAMS] = {};
    uint32_t frame = 0;
    auto step = [&] {
        frame_params(kind, ++frame, p);
        genmesh_generate(&g, p);
        benchmark::DoNotOptimize(g.mesh.positions);
    };
    for (auto _ : state) step();
    // The pipe's largest mesh sets the copy size; the other kinds keep theirs.
    if (kind == GENMESH_CYLINDER_PIPE) {
        const float full[GENMESH_UPDATE_PARAMS] = {0.0f, 1.0f, 1.0f, 2.0f};
        genmesh_generate(&g, full);
    }
    const size_t bytes = vertex_bytes(g.mesh);
    report_against_memcpy(state, step, bytes);
    genmesh_release(&g);
}
BENCHMARK(BM_genmesh_update)->ArgName("kind")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// A ripple drawn again at the same phase does no work at all.
void BM_genmesh_ripple_unchanged(benchmark::State& state) {
    ensure_tables();
    Genmesh g{};
    g.kind = GENMESH_RIPPLE_GRID;
    genmesh_create(g.kind, &g.state, &g.mesh);
    const float p[GENMESH_UPDATE_PARAMS] = {3.0f};
    genmesh_generate(&g, p);
    auto step = [&] {
        genmesh_generate(&g, p);
        benchmark::DoNotOptimize(g.mesh.positions);
    };
    for (auto _ : state) step();
    report_against_memcpy(state, step, vertex_bytes(g.mesh));
    genmesh_release(&g);
}
BENCHMARK(BM_genmesh_ripple_unchanged)->Unit(benchmark::kMicrosecond);

// Normals of the 30 x 30 grid (900 vertices, 1682 triangles).
void BM_mesh_compute_normals(benchmark::State& state) {
    ensure_tables();
    Genmesh g{};
    g.kind = GENMESH_RIPPLE_GRID;
    genmesh_create(g.kind, &g.state, &g.mesh);
    const float p[GENMESH_UPDATE_PARAMS] = {1.0f};
    genmesh_generate(&g, p);
    auto step = [&] {
        mesh_compute_normals(&g.mesh);
        benchmark::DoNotOptimize(g.mesh.normals);
    };
    for (auto _ : state) step();
    report_against_memcpy(state, step, vertex_bytes(g.mesh));
    genmesh_release(&g);
}
BENCHMARK(BM_mesh_compute_normals)->Unit(benchmark::kMicrosecond);

}  // namespace
