// Speed of the per-frame CPU work of scene drawing: expanding instances with
// a grid manipulator (reusing the list storage across frames), the wave over
// a 30 x 30 grid mesh (displacement and smooth normals, client arrays) and
// text layout, next to copying the same number of bytes with memcpy.
// Depends on: render/manipulators.h, render/text_layout.h,
// render/transforms.h, Google Benchmark.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/manipulators.h"
#include "render/text_layout.h"
#include "gen/tables.h"
#include "storage/pool.h"

namespace {

// Times the per-frame CPU work of scene drawing, with a matching memcpy baseline registered before
// each timed operation. The grid manipulator expands one instance to a 10 x 10 x 10 grid. The wave
// runs over a flat 30 x 30 mesh built by GridMesh. Text layout places a string with one shared
// glyph mesh and material. Each benchmark creates its own lists, pools or tables and releases them
// after its loop.
constexpr uint32_t GRID_SIDE_COUNT = 10;   // 10 x 10 x 10 instances
constexpr uint32_t GRID_INSTANCES = GRID_SIDE_COUNT * GRID_SIDE_COUNT * GRID_SIDE_COUNT;
constexpr uint32_t MESH_SIDE = 30;
constexpr uint32_t MESH_VERTICES = MESH_SIDE * MESH_SIDE;

// Baseline for BM_GridManipulator1000: the bytes of its 1000 output instances.
void BM_Baseline_MemcpyInstances(benchmark::State& state) {
    std::vector<ObjectInstance> src(GRID_INSTANCES), dst(GRID_INSTANCES);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), GRID_INSTANCES * sizeof(ObjectInstance));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_MemcpyInstances);

void BM_GridManipulator1000(benchmark::State& state) {
    InstanceList list{}, spare{};
    const float params[MANIPULATOR_PARAM_COUNT] = {10, 10, 10, 1, 1, 1, 5, 5, 5, 0, 0, 0};
    // The list is reset to a single unit-scale instance each iteration, so every pass expands 1
    // instance into 1000 rather than growing the previous result. The list and spare storage
    // persist across iterations.
    for (auto _ : state) {
        instance_list_reserve(&list, 1);
        list.instances[0] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
        list.count = 1;
        manipulator_apply(&list, &spare, MANIP_GRID, params, nullptr, false, nullptr);
        benchmark::DoNotOptimize(list.instances);
    }
    instance_list_release(&list);
    instance_list_release(&spare);
}
BENCHMARK(BM_GridManipulator1000);

// The mesh fields point into this object's own vectors, so a copy of GridMesh would still point at
// the original's storage.
struct GridMesh {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    Mesh mesh{};
    GridMesh() : positions(MESH_VERTICES * 3) {
        // Vertex (r, c) sits at x = r, z = c on the y = 0 plane.
        for (uint32_t r = 0; r < MESH_SIDE; ++r)
            for (uint32_t c = 0; c < MESH_SIDE; ++c) {
                float* p = &positions[(r * MESH_SIDE + c) * 3];
                p[0] = static_cast<float>(r);
                p[1] = 0;
                p[2] = static_cast<float>(c);
            }
        // Each of the 29 x 29 cells gives two triangles, for 1682 in all. The offsets 1, 31 and 30
        // assume MESH_SIDE is 30; for example, v = 0 gives triangles (0, 1, 31) and (0, 31, 30).
        // The largest index, 899, fits in uint16_t.
        for (uint32_t r = 0; r + 1 < MESH_SIDE; ++r)
            for (uint32_t c = 0; c + 1 < MESH_SIDE; ++c) {
                const uint16_t v = static_cast<uint16_t>(r * MESH_SIDE + c);
                indices.insert(indices.end(), {v, uint16_t(v + 1), uint16_t(v + 31), v, uint16_t(v + 31),
                                               uint16_t(v + 30)});
            }
        mesh.positions = positions.data();
        mesh.vertex_count = MESH_VERTICES;
        mesh.indices = indices.data();
        mesh.index_count = static_cast<uint32_t>(indices.size());
    }
};

// Baseline for the wave: 900 positions of 3 floats, 10800 bytes.
void BM_Baseline_MemcpyPositions(benchmark::State& state) {
    std::vector<float> src(MESH_VERTICES * 3), dst(MESH_VERTICES * 3);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_MemcpyPositions);

void BM_Wave900Vertices(benchmark::State& state) {
    tables_init();
    GridMesh grid;
    InstanceList list{}, spare{};
    instance_list_reserve(&list, 1);
    list.count = 1;
    const float params[MANIPULATOR_PARAM_COUNT] = {0.3f, 0.2f, 1.5f};
    // The wave writes into deform_buffers, which are cleared after each pass so every iteration
    // starts from empty buffers.
    for (auto _ : state) {
        manipulator_apply(&list, &spare, MANIP_WAVE, params, &grid.mesh, false, nullptr);
        benchmark::DoNotOptimize(deform_buffers.normals);
        deform_buffers_clear();
    }
    instance_list_release(&list);
    instance_list_release(&spare);
    deform_buffers_release();
    tables_free();
}
BENCHMARK(BM_Wave900Vertices);

void BM_TextLayout32(benchmark::State& state) {
    HandlePool* models = pool_create(sizeof(Mesh));
    HandlePool* materials = pool_create(sizeof(Material));
    const uint16_t mesh = pool_add(models);
    const uint16_t material = pool_add(materials);
    Font font{};
    // Every glyph shares one mesh, one material and width 1, so the timing covers layout alone.
    for (uint32_t g = 0; g < FONT_GLYPH_COUNT; ++g) {
        font.glyph_meshes[g] = mesh;
        font.glyph_materials[g] = material;
        font.glyph_widths[g] = 1;
    }
    // The size leaves room for the terminating NUL, and out holds SCENE_TEXT_SIZE placements.
    const char text[SCENE_TEXT_SIZE + 1] = "Tavilon \xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBA";
    GlyphPlacement out[SCENE_TEXT_SIZE];
    for (auto _ : state) benchmark::DoNotOptimize(text_layout(text, &font, models, materials, out));
    pool_destroy(models);
    pool_destroy(materials);
}
BENCHMARK(BM_TextLayout32);

}  // namespace
