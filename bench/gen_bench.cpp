// Speed of the layer generators and the procedural texture operators, each on
// its real 256 x 256 RGB image, against a memcpy of the same 196608 bytes
// measured in the same run. After the timed loop every benchmark samples the
// operation and the memcpy alternately (thread CPU time) and reports the medians (op_us,
// memcpy_us) and their ratio (x_memcpy). Also times a 50-node graph.
// Depends on: gen/layer, gen/procedural, render/transforms (tables_init), storage/pool.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gen/layer.h"
#include "gen/procedural.h"
#include "gen/tables.h"
#include "storage/pool.h"
#include "tables_once.h"

namespace {

// The same seed always gives the same bytes: each layer_rand draw is scaled by 256 and truncated
// to a byte.
std::vector<uint8_t> noise_image(uint32_t seed) {
    std::vector<uint8_t> img(PROCEDURAL_BYTES);
    uint32_t state = seed;
    for (uint8_t& b : img) b = static_cast<uint8_t>(layer_rand(&state) * 256.0f);
    return img;
}

// --- layers ---------------------------------------------------------------

struct LayerSetup {
    uint32_t type;
    std::vector<float> params;
};

// One row per layer type, chosen by the benchmark argument; DenseRange(0, 5) below must match
// these six rows, and each params list is copied into layer.params.
const LayerSetup LAYER_SETUPS[] = {
    {LAYER_SOLID, {1.0f, 0.5f, 0.0f}},
    {LAYER_SINE, {1.0f, 0.8f, 0.6f, 3.0f, 5.0f}},
    {LAYER_RADIAL, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 1.5f, 20.0f}},
    {LAYER_BLOBS, {1.0f, 0.9f, 0.8f, 4.0f, 7.0f, 0.5f}},
    {LAYER_BRICKS, {0.7f, 0.3f, 0.2f, 0.8f, 0.8f, 0.8f, 8.0f, 4.0f, 2.0f, 3.0f, 16.0f}},
    {LAYER_NOISE, {1.0f, 1.0f, 1.0f, 42.0f}},
};

void BM_layer(benchmark::State& state) {
    ensure_tables();
    const LayerSetup& setup = LAYER_SETUPS[state.range(0)];
    Layer layer{};
    layer.type = setup.type;
    std::copy(setup.params.begin(), setup.params.end(), layer.params);
    std::vector<uint8_t> pixels(LAYER_BYTES);
    // The vector owns the pixels; the layer only points into them.
    layer.pixels = pixels.data();
    for (auto _ : state) {
        generate_layer(&layer, LAYER_SIZE);
        benchmark::DoNotOptimize(layer.pixels);
        benchmark::ClobberMemory();
    }
    report_against_memcpy(state, [&] { generate_layer(&layer, LAYER_SIZE); }, LAYER_BYTES);
}
BENCHMARK(BM_layer)->ArgName("type")->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// --- operators ------------------------------------------------------------

void BM_operator(benchmark::State& state) {
    ensure_tables();
    const uint8_t type = static_cast<uint8_t>(state.range(0));
    // Three different seeds, so a binary operator's two inputs and its layer input never match.
    const std::vector<uint8_t> a = noise_image(1), b = noise_image(2), l = noise_image(3);
    std::vector<uint8_t> out(PROCEDURAL_BYTES);
    // Parameters that exercise the general path of each operator.
    const float params[PROCEDURAL_PARAM_COUNT] = {0.7f, 0.4f, 3.0f, 5.0f};
    auto run = [&] { procedural_operator_apply(type, params, a.data(), b.data(), l.data(), out.data()); };
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report_against_memcpy(state, run, PROCEDURAL_BYTES);
}
// Each DenseRange includes both ends, so the layer operators and the image operators are all run,
// plus the output operator.
BENCHMARK(BM_operator)
    ->ArgName("op")
    ->DenseRange(OP_LAYER_ADD, OP_LAYER_MIN)
    ->DenseRange(OP_INVERT, OP_MIN)
    ->Arg(OP_OUTPUT)
    ->Unit(benchmark::kMicrosecond);

// --- a whole graph --------------------------------------------------------

// 50 nodes: a layer source, then a chain that cycles through the image operators.
void BM_graph_50_nodes(benchmark::State& state) {
    ensure_tables();
    constexpr uint32_t NODE_COUNT = 50;
    HandlePool* nodes = pool_create(sizeof(ProceduralTexture));
    HandlePool* layers = pool_create(sizeof(Layer));
    pool_add(layers);
    // Handle 1 is the one pool_add just made; the nodes below use handle 0 to mean no input.
    Layer* layer = pool_get<Layer>(layers, 1);
    *layer = Layer{};
    layer->type = LAYER_NOISE;
    layer->params[0] = layer->params[1] = layer->params[2] = 1.0f;
    layer->pixels = static_cast<uint8_t*>(std::calloc(LAYER_BYTES, 1));
    generate_layer(layer, LAYER_SIZE);
    const uint8_t ops[] = {OP_BLUR, OP_EMBOSS, OP_WARP, OP_OFFSET, OP_SCALE, OP_INVERT, OP_ADD, OP_MULTIPLY};
    for (uint32_t h = 1; h <= NODE_COUNT; ++h) {
        pool_add(nodes);
        ProceduralTexture* n = pool_get<ProceduralTexture>(nodes, h);
        std::memset(n, 0, sizeof(*n));
        // Node 1 starts from the layer; node h otherwise takes ops[h % 8], e.g. h = 2 gives
        // OP_WARP and h = 8 gives OP_BLUR.
        n->type = h == 1 ? uint8_t{OP_LAYER_ADD} : ops[h % sizeof(ops)];
        n->layer = 1;
        // Node h reads nodes h - 1 and h - 2 and feeds h + 1 and h + 2 where they exist: node 49
        // feeds only 50, and node 50 feeds none.
        n->input_a = h - 1;
        n->input_b = h > 2 ? h - 2 : 0;
        n->params[0] = 0.6f;
        n->params[1] = 0.5f;
        n->params[2] = 2.0f;
        n->params[3] = 3.0f;
        if (h < NODE_COUNT) n->outputs[n->output_count++] = h + 1;
        if (h + 1 < NODE_COUNT) n->outputs[n->output_count++] = h + 2;
    }
    // Each pass releases every node's pixels and sets it back to pending, so
    // procedural_graph_generate rebuilds all 50 nodes instead of reusing the last pass.
    auto run = [&] {
        for (uint32_t h = 1; h <= NODE_COUNT; ++h) {
            ProceduralTexture* n = pool_get<ProceduralTexture>(nodes, h);
            procedural_texture_release_pixels(n);
            n->state = PT_PENDING;
        }
        procedural_graph_generate(nodes, layers, PROCEDURAL_SIZE);
    };
    for (auto _ : state) run();
    // The whole graph is set against one image's memcpy, so x_memcpy here covers 50 nodes' work.
    report_against_memcpy(state, run, PROCEDURAL_BYTES);
    for (uint32_t h = 1; h <= NODE_COUNT; ++h) procedural_texture_release(pool_get<ProceduralTexture>(nodes, h));
    layer_release_pixels(layer);
    pool_destroy(nodes);
    pool_destroy(layers);
}
BENCHMARK(BM_graph_50_nodes)->Unit(benchmark::kMillisecond);

// The plain copy throughput of one procedural image, as a baseline beside the ratios above.
void BM_memcpy_image(benchmark::State& state) {
    std::vector<uint8_t> src(PROCEDURAL_BYTES, 7), dst(PROCEDURAL_BYTES);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), PROCEDURAL_BYTES);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PROCEDURAL_BYTES);
}
BENCHMARK(BM_memcpy_image)->Unit(benchmark::kMicrosecond);

}  // namespace
