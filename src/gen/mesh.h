// The triangle-mesh record drawn by the renderer, and the "Model" element that
// fills one from a compressed model file in the package.
// Depends on: storage/xml.h (element attributes), storage/package.h (entry
// reading, the models pool), platform/caps.h (buffer-object use).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "storage/xml_rules.h"

struct HandlePool;
struct RenderCaps;
struct XmlNode;

constexpr uint32_t MESH_NAME_SIZE = 32;
constexpr uint32_t MESH_MAX_TEXCOORD_SETS = 3;
constexpr uint32_t MESH_MAX_VERTICES = 65535;

// What the "Model" handler reads (a one-row table, read as row 0).
inline constexpr XmlValueRule MODEL_ATTRIBUTES[] = {
    {.name = "filename", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = MESH_NAME_SIZE,
     .meaning = "the model entry (made by tavtool model from a Wavefront OBJ)", .entry = XML_ENTRY_MODEL,
     .names_record = true},
};
inline constexpr XmlElementRule MODEL_RULES = {
    .name = "Model", .label = "Model", .attributes = MODEL_ATTRIBUTES,
    .summary = "a triangle mesh from a model entry of the package", .pool = XML_POOL_MODEL};

// Slots of Mesh::buffers.
enum MeshBuffer : uint32_t {
    MESH_BUFFER_POSITIONS = 0,
    MESH_BUFFER_TEXCOORD0 = 1,
    MESH_BUFFER_TEXCOORD1 = 2,
    MESH_BUFFER_TEXCOORD2 = 3,
    MESH_BUFFER_NORMALS = 4,
    MESH_BUFFER_INDICES = 5,
    MESH_BUFFER_COUNT = 6,
};

// Layout of an inflated model file: n (uint16), k (uint8), one unused byte,
// then positions, k texture-coordinate sets, normals and 16-bit indices.
constexpr size_t MODEL_HEADER_SIZE = 4;
constexpr size_t MODEL_POSITION_BYTES = 3 * sizeof(float);  // per vertex
constexpr size_t MODEL_TEXCOORD_BYTES = 2 * sizeof(float);  // per vertex and set
constexpr size_t MODEL_NORMAL_BYTES = 3 * sizeof(float);    // per vertex

// All array pointers point into file_data. file_data, edge_indices and
// centroid are heap blocks owned by the mesh (malloc/free); whoever builds
// the two caches allocates them with malloc.
struct Mesh {
    char name[MESH_NAME_SIZE];
    uint8_t* file_data;
    uint16_t vertex_count;
    uint32_t index_count;
    float* positions;
    float* texcoords[MESH_MAX_TEXCOORD_SETS];
    uint8_t texcoord_set_count;
    float* normals;
    uint16_t* indices;
    uint16_t* edge_indices;                 // 2 * index_count entries once built
    uint32_t buffers[MESH_BUFFER_COUNT];    // GL buffer names, 0 = none
    float* centroid;                        // 3 floats once computed
};

// Points the mesh's arrays into an inflated model file of `size` bytes
// (`data` must stay alive and be 4-byte aligned). Returns false and leaves the
// arrays empty (counts 0, pointers null) when the file is shorter than its
// header announces, has more than 3 texture-coordinate sets, or has an index
// that names no vertex. Does not take ownership of `data`.
bool mesh_parse_model(Mesh* mesh, uint8_t* data, size_t size);

// "Model" element: a new Mesh in demo->models from the package entry named by
// "filename". A missing or damaged entry gives an empty mesh that draws nothing.
void mesh_load_model(HandlePool* models, const XmlNode* element, FILE* package, const RenderCaps* caps);

// Empties the arrays: counts 0, array pointers null (the blocks they pointed
// into are not freed).
void mesh_clear_arrays(Mesh* mesh);

// Copies the arrays into static GL buffer objects (positions, sets 0..k-1 with
// set 0 always, normals as array buffers; indices as an element buffer).
void mesh_upload_buffers(Mesh* mesh);

// Deletes the buffer objects (when caps->vbo) and frees the owned blocks.
// Safe on a zeroed or half-built record; leaves counts, pointers and buffers 0.
void mesh_release(Mesh* mesh, const RenderCaps* caps);

// Smooth vertex normals from triangles: each triangle's unit normal (a
// degenerate one unscaled) is added to its three vertices, and a vertex used
// by several triangles gets the mean, not normalised again. Triangles naming
// a vertex past vertex_count are skipped. `use_counts` is vertex_count
// scratch entries. Used for generated meshes and for deformed copies.
void mesh_normals_smooth(const float* positions, float* normals, uint32_t vertex_count, const uint16_t* indices,
                         uint32_t index_count, uint32_t* use_counts);
