// Model files: parsing an inflated model file into a Mesh, the "Model" element
// handler, buffer-object upload and release.
// Depends on: storage/package.h (compressed entries), storage/pool.h (models
// pool), storage/xml.h (attributes), GLEW (buffer objects).
#include "gen/mesh.h"
#include "platform/caps.h"
#include "storage/xml.h"
#include "platform/gl_release.h"

#include "platform/gl.h"

#include <bit>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "storage/package.h"
#include "storage/pool.h"

// The arrays are used in place, so the file's little-endian floats and
// indices must be the host's own layout.
static_assert(std::endian::native == std::endian::little, "model arrays are used in place");

// Leaves name, file_data, buffers, edge_indices and centroid untouched, so a caller that owns
// file_data must free it before or after clearing; mesh_parse_model calls this first so that every
// rejected file leaves empty arrays.
void mesh_clear_arrays(Mesh* mesh) {
    mesh->vertex_count = 0;
    mesh->index_count = 0;
    mesh->positions = nullptr;
    for (float*& set : mesh->texcoords) set = nullptr;
    mesh->texcoord_set_count = 0;
    mesh->normals = nullptr;
    mesh->indices = nullptr;
}

namespace {

// Makes one buffer name, binds it to target and fills it with a copy of bytes from data, then
// records the name in the slot. The buffer stays bound; mesh_upload_buffers unbinds both targets
// once all slots are filled.
void upload_buffer(Mesh* mesh, uint32_t slot, GLenum target, const void* data, size_t bytes) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    mesh->buffers[slot] = name;
}

// The inflated model file as a malloc'd block, or null when the entry is missing
// or damaged.
uint8_t* read_model_file(FILE* package, const char* entry_name, size_t* size) {
    const std::optional<std::vector<uint8_t>> inflated = package_read_compressed(package, entry_name);
    if (!inflated.has_value() || inflated->empty()) return nullptr;
    // The reader appends a terminating zero that is not part of the file.
    *size = inflated->size() - 1;
    // A zero-byte file still gets a 1-byte block, so null keeps meaning a missing entry or a
    // failed allocation; mesh_parse_model then rejects it as shorter than the header. malloc's
    // alignment meets the 4-byte alignment the float arrays need.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(*size > 0 ? *size : 1));
    if (data) std::memcpy(data, inflated->data(), *size);
    return data;
}

}  // namespace

bool mesh_parse_model(Mesh* mesh, uint8_t* data, size_t size) {
    mesh_clear_arrays(mesh);
    if (!data || size < MODEL_HEADER_SIZE) return false;

    // Vertex count as a little-endian 16-bit value: bytes 0x10 0x01 give 272.
    const size_t n = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8);
    const size_t k = data[2];
    if (k > MESH_MAX_TEXCOORD_SETS) return false;

    // Example with n = 100 and k = 2: texcoord_start = 4 + 1200 = 1204, normal_start = 1204 + 1600
    // = 2804, index_start = 2804 + 1200 = 4004. Since n ≤ 65535 and k ≤ 3, these sums cannot
    // overflow.
    const size_t texcoord_start = MODEL_HEADER_SIZE + MODEL_POSITION_BYTES * n;
    const size_t normal_start = texcoord_start + MODEL_TEXCOORD_BYTES * n * k;
    const size_t index_start = normal_start + MODEL_NORMAL_BYTES * n;
    if (size < index_start) return false;
    // Everything after the normals is indices, and an odd trailing byte is dropped: size 4011
    // leaves 7 bytes, which gives 3 indices.
    const size_t index_count = (size - index_start) / sizeof(uint16_t);
    if (index_count > UINT32_MAX) return false;

    // An index past the vertex arrays would make every draw read outside them.
    const uint8_t* index_bytes = data + index_start;
    // With n = 0, any index fails this check, so a vertex-less file passes only when it has no
    // indices.
    for (size_t i = 0; i < index_count; ++i) {
        const size_t index = static_cast<size_t>(index_bytes[2 * i]) |
                             (static_cast<size_t>(index_bytes[2 * i + 1]) << 8);
        if (index >= n) return false;
    }

    mesh->vertex_count = static_cast<uint16_t>(n);
    mesh->texcoord_set_count = static_cast<uint8_t>(k);
    mesh->index_count = static_cast<uint32_t>(index_count);
    mesh->positions = reinterpret_cast<float*>(data + MODEL_HEADER_SIZE);
    // Set 0 always exists; without sets it starts where the normals start.
    mesh->texcoords[0] = reinterpret_cast<float*>(data + texcoord_start);
    // Sets beyond k keep the null written by mesh_clear_arrays.
    if (k >= 2) mesh->texcoords[1] = reinterpret_cast<float*>(data + texcoord_start + MODEL_TEXCOORD_BYTES * n);
    if (k == 3) mesh->texcoords[2] = reinterpret_cast<float*>(data + texcoord_start + 2 * MODEL_TEXCOORD_BYTES * n);
    mesh->normals = reinterpret_cast<float*>(data + normal_start);
    // Every offset is a multiple of 4, so on a 4-byte-aligned block the 16-bit indices are aligned
    // too.
    mesh->indices = reinterpret_cast<uint16_t*>(data + index_start);
    return true;
}

void mesh_load_model(HandlePool* models, const XmlNode* element, FILE* package, const RenderCaps* caps) {
    const uint16_t handle = pool_add(models);
    if (handle == 0) return;  // pool full: the element creates nothing
    Mesh* mesh = pool_get<Mesh>(models, handle);
    // The zeroed record has no buffers or owned blocks, so mesh_release is harmless on it even if
    // loading stops early.
    std::memset(mesh, 0, sizeof(Mesh));
    xml_attr_name32(element, MODEL_ATTRIBUTES[0].name, mesh->name);

    // mesh->name may fill all 32 bytes without a terminator. Copying it into this zeroed 33-byte
    // array gives a terminated entry name.
    char entry_name[MESH_NAME_SIZE + 1] = {};
    std::memcpy(entry_name, mesh->name, MESH_NAME_SIZE);
    size_t size = 0;
    uint8_t* data = read_model_file(package, entry_name, &size);
    // A missing or damaged entry leaves an empty mesh that draws nothing.
    if (!data) return;
    if (!mesh_parse_model(mesh, data, size)) {
        std::free(data);
        return;
    }
    // From here on, the mesh owns the block that all its arrays point into; only mesh_release
    // frees it.
    mesh->file_data = data;
    // Without buffer-object support the arrays are drawn from memory and every buffer name stays
    // 0.
    if (caps && caps->vbo) mesh_upload_buffers(mesh);
}

void mesh_upload_buffers(Mesh* mesh) {
    if (!mesh->positions) return;  // empty mesh: nothing to draw from
    const size_t n = mesh->vertex_count;
    const size_t k = mesh->texcoord_set_count;
    upload_buffer(mesh, MESH_BUFFER_POSITIONS, GL_ARRAY_BUFFER, mesh->positions, MODEL_POSITION_BYTES * n);
    upload_buffer(mesh, MESH_BUFFER_TEXCOORD0, GL_ARRAY_BUFFER, mesh->texcoords[0], MODEL_TEXCOORD_BYTES * n);
    if (k >= 2)
        upload_buffer(mesh, MESH_BUFFER_TEXCOORD1, GL_ARRAY_BUFFER, mesh->texcoords[1], MODEL_TEXCOORD_BYTES * n);
    if (k == 3)
        upload_buffer(mesh, MESH_BUFFER_TEXCOORD2, GL_ARRAY_BUFFER, mesh->texcoords[2], MODEL_TEXCOORD_BYTES * n);
    upload_buffer(mesh, MESH_BUFFER_NORMALS, GL_ARRAY_BUFFER, mesh->normals, MODEL_NORMAL_BYTES * n);
    upload_buffer(mesh, MESH_BUFFER_INDICES, GL_ELEMENT_ARRAY_BUFFER, mesh->indices,
                  sizeof(uint16_t) * static_cast<size_t>(mesh->index_count));
    // Leaving a buffer bound would make later client-side vertex pointers be read as offsets into
    // that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void mesh_release(Mesh* mesh, const RenderCaps* caps) {
    if (!mesh) return;
    if (caps && caps->vbo) {
        // Names are zeroed in every case, so the record shows no buffers whether or not GL
        // deletion ran.
        for (uint32_t& name : mesh->buffers) gl_release_buffer(&name);
    }
    for (uint32_t& name : mesh->buffers) name = 0;
    // free ignores null, which lets this run on a zeroed or half-built record.
    std::free(mesh->file_data);
    std::free(mesh->edge_indices);
    std::free(mesh->centroid);
    mesh->file_data = nullptr;
    mesh->edge_indices = nullptr;
    mesh->centroid = nullptr;
    // Arrays are cleared only after file_data is freed, because they pointed into that block.
    mesh_clear_arrays(mesh);
}

void mesh_normals_smooth(const float* positions, float* normals, uint32_t vertex_count, const uint16_t* indices,
                         uint32_t index_count, uint32_t* use_counts) {
    constexpr uint32_t COORDS = 3;
    constexpr float NORMAL_MIN_LENGTH = 0.001f;
    // Accumulation starts from zero. A vertex that no triangle uses, or every vertex when indices
    // is null, keeps a zero normal.
    std::memset(normals, 0, static_cast<size_t>(vertex_count) * COORDS * sizeof(float));
    std::memset(use_counts, 0, static_cast<size_t>(vertex_count) * sizeof(uint32_t));
    if (!indices) return;
    // Trailing indices that do not make a whole triangle are ignored: 10 indices give 3 triangles.
    const uint32_t triangles = index_count / COORDS;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t* tri = indices + static_cast<size_t>(t) * COORDS;
        const uint32_t i0 = tri[0], i1 = tri[1], i2 = tri[2];
        if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count) continue;
        const float* a = positions + i1 * COORDS;
        const float* b = positions + i2 * COORDS;
        const float* c = positions + i0 * COORDS;
        const float u[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float w[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        // (p0 − p1) × (p1 − p2). For p0 = (0,0,0), p1 = (1,0,0), p2 = (0,1,0), u = (−1,0,0) and w
        // = (1,−1,0), so the normal is (0,0,1): counter-clockwise seen from +z faces +z.
        const float nx = u[1] * w[2] - u[2] * w[1];
        const float ny = u[2] * w[0] - u[0] * w[2];
        const float nz = u[0] * w[1] - u[1] * w[0];
        float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length < NORMAL_MIN_LENGTH) length = 1.0f;   // degenerate: added unscaled
        const float sx = nx / length, sy = ny / length, sz = nz / length;
        for (const uint32_t v : {i0, i1, i2}) {
            float* out = normals + v * COORDS;
            out[0] += sx;
            out[1] += sy;
            out[2] += sz;
            // The count is per naming, so a triangle that repeats a vertex adds to it twice.
            ++use_counts[v];
        }
    }
    for (uint32_t v = 0; v < vertex_count; ++v) {
        const uint32_t count = use_counts[v];
        // A count of 1 already holds one unit normal. For more, the sum is averaged without
        // renormalising: normals (0,0,1) and (1,0,0) give (0.5, 0, 0.5), whose length is about
        // 0.707.
        if (count <= 1) continue;
        float* out = normals + v * COORDS;
        const float uses = static_cast<float>(count);
        out[0] /= uses;
        out[1] /= uses;
        out[2] /= uses;
    }
}
