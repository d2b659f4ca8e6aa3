// The player's model file parser on any inflated model entry: a parsed mesh is
// read whole as drawing reads it (positions, set 0 and the other sets,
// normals, every index's vertex), and its normals are smoothed as a deformed
// copy's are. The block is exactly the file's size, so any read past the
// arrays is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gen/mesh.h"

namespace {

float sum(const float* values, size_t count) {
    float s = 0.0f;
    for (size_t i = 0; i < count; ++i) s += values[i];
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // malloc'd as the loader's block is, so the arrays are aligned for floats.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(block, data, size);
    Mesh mesh{};
    if (mesh_parse_model(&mesh, block, size)) {
        const size_t n = mesh.vertex_count;
        volatile float sink = sum(mesh.positions, 3 * n) + sum(mesh.normals, 3 * n) + sum(mesh.texcoords[0], 2 * n);
        for (uint32_t s = 1; s < mesh.texcoord_set_count; ++s) sink = sink + sum(mesh.texcoords[s], 2 * n);
        for (uint32_t i = 0; i < mesh.index_count; ++i) {
            if (mesh.indices[i] >= n) __builtin_trap();   // drawing would read outside the arrays
            sink = sink + mesh.positions[3 * mesh.indices[i]];
        }
        if (n == 0) {   // the deformers never smooth an empty mesh
            std::free(block);
            return 0;
        }
        std::vector<float> normals(3 * n);
        std::vector<uint32_t> use_counts(n);
        mesh_normals_smooth(mesh.positions, normals.data(), uint32_t(n), mesh.indices, mesh.index_count,
                            use_counts.data());
    } else if (mesh.vertex_count || mesh.index_count || mesh.positions || mesh.indices) {
        __builtin_trap();   // a refused file leaves the arrays empty
    }
    std::free(block);
    return 0;
}
