// Manipulators: the instance lists that place the drawn copies of an object,
// the five manipulator kinds that expand or move them (grid, array, wave,
// scatter, centroid), the process-wide deformed vertex arrays of the wave
// and the mesh centroid cache.
// Depends on: gen/mesh.h (Mesh), render/transforms.h (MATRIX_MANIPULATOR,
// CosTable). Everything is plain CPU work except the wave's buffer-object
// upload when buffer objects are in use.
#pragma once
#include <cstdint>

#include "gen/mesh.h"

constexpr uint32_t MANIPULATOR_PARAM_COUNT = 12;   // parameters a manipulator may read

// Manipulator::kind
enum : uint8_t {
    MANIP_GRID = 0,
    MANIP_ARRAY = 1,
    MANIP_WAVE = 2,
    MANIP_SCATTER = 3,
    MANIP_CENTROID = 4,
};

// The most instances one list holds. Grid, array and scatter results beyond
// it are cut off (in list order): each instance is one draw call, so even
// this many is far beyond a playable frame, yet it keeps an author's typo
// from asking for billions of records.
constexpr uint32_t INSTANCE_LIST_MAX = 1u << 20;

// One drawn copy of an object: translation, rotation in degrees, scale.
struct ObjectInstance {
    float translation[3];
    float rotation[3];
    float scale[3];
};

// A growing array of instances. The storage is reused from frame to frame:
// count changes, capacity only grows. Zero-initialised is an empty list.
struct InstanceList {
    ObjectInstance* instances;   // malloc'd, capacity entries
    uint32_t count;
    uint32_t capacity;
};

// Cuts grid, array and scatter results to at most `cap` instances (at most
// INSTANCE_LIST_MAX) until set again. The frame sets it to the draw calls it
// may still make: every manipulator keeps list order, so the instances it
// would draw stay the same and the rest are never built.
void manipulators_instance_cap_set(uint32_t cap);

// Makes room for `count` instances (count <= INSTANCE_LIST_MAX); false when
// the memory cannot be had, leaving the list as it was.
bool instance_list_reserve(InstanceList* list, uint32_t count);
// Frees the storage. Safe on a zeroed list.
void instance_list_release(InstanceList* list);

// Deformed copies of the positions and normals of the mesh being drawn, made
// by the first wave on an object or glyph; while `active` they replace the
// mesh's arrays (and, with buffer objects, its position and normal buffers).
// Storage and buffer names are kept across draws and reused.
struct DeformBuffers {
    float* positions;            // vertex_count * 3
    float* normals;              // vertex_count * 3
    uint32_t* use_counts;        // per-vertex triangle counts of the normal smoothing
    uint32_t position_buffer;    // GL buffer names, 0 until first used
    uint32_t normal_buffer;
    uint32_t vertex_count;
    uint32_t capacity;           // vertices the arrays can hold
    bool active;
};
extern DeformBuffers deform_buffers;

// Stops the deformed arrays from replacing the mesh (after each drawn object
// or glyph, and at the start of every scene).
void deform_buffers_clear();
// Frees the arrays and deletes the buffer objects (needs the GL context when
// any were made). Safe when nothing was made.
void deform_buffers_release();

// Number of parameters evaluated for a manipulator kind (0 for unknown kinds).
uint32_t manipulator_param_count(uint8_t kind);

// Applies one manipulator: the instances of `list` are replaced by the
// result, built in `spare` and then swapped in (both keep their storage).
// `mesh` is the mesh being drawn (wave, centroid), `manipulator_mesh` the
// manipulator's own resolved mesh (scatter) or null; `use_vbo` says whether
// the mesh is drawn from buffer objects, so the wave uploads its arrays.
// Unknown kinds leave the list unchanged.
void manipulator_apply(InstanceList* list, InstanceList* spare, uint8_t kind,
                       const float params[MANIPULATOR_PARAM_COUNT], Mesh* mesh, bool use_vbo,
                       const Mesh* manipulator_mesh);

// The mean of the mesh's positions, computed on first use and cached in the
// mesh (malloc'd, freed with the mesh). An empty mesh reads (0, 0, 0).
const float* mesh_centroid(Mesh* mesh);

