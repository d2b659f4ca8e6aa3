// Manipulators, instance lists, the wave's deformed arrays and the centroid
// cache. Depends on: render/manipulators.h, render/transforms.h (scratch
// matrix, CosTable), GLEW (the wave's buffer objects).
#include "render/manipulators.h"
#include "platform/gl_release.h"

#include "platform/gl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "render/transforms.h"
#include "gen/tables.h"

// Holds one deformed copy of a mesh's positions and normals, shared by every wave manipulator. It
// stays active from the first wave until deform_buffers_clear, so later waves in that span keep
// deforming the same copy.
DeformBuffers deform_buffers;

namespace {

constexpr uint32_t INSTANCE_LIST_MIN_CAPACITY = 16;
constexpr uint32_t COORDS = 3;
// Parameter counts per kind.
constexpr uint32_t MANIPULATOR_PARAMS_BY_KIND[] = {12, 10, 3, 12, 1};
// Kinds at or past this count get 0 parameters from manipulator_param_count and pass through
// manipulator_apply unchanged.
constexpr uint32_t MANIPULATOR_KIND_COUNT = sizeof(MANIPULATOR_PARAMS_BY_KIND) / sizeof(uint32_t);
// Radians to CosTable entries: 4096 / (2 pi).
constexpr double WAVE_TABLE_SCALE = 651.8986469;
// Largest magnitude a float-to-int truncation takes directly.
constexpr double INT_TRUNCATE_LIMIT = 2147483647.0;
// Below this length a triangle counts as degenerate and its normal is used unscaled.

// The positions of the scatter mesh under MATRIX_MANIPULATOR, reused.
float* scatter_positions = nullptr;
// Counted in vertices, not floats; the buffer only grows, until deform_buffers_release frees it.
uint32_t scatter_capacity = 0;

// (int) truncation of a count, saturating instead of overflowing: negative
// and NaN counts are 0.
uint32_t count_from_param(float value) {
    // The negated test also sends NaN to 0. For example, 2.7 gives 2 and 0.5 gives 0.
    if (!(value >= 1.0f)) return 0;
    if (value >= static_cast<float>(INSTANCE_LIST_MAX)) return INSTANCE_LIST_MAX;
    return static_cast<uint32_t>(value);
}

// Limit on every product taken by capped_product. manipulators_instance_cap_set lowers it, clamped
// to INSTANCE_LIST_MAX.
uint32_t instance_cap = INSTANCE_LIST_MAX;

// a * b, saturated at the instance cap (both at most INSTANCE_LIST_MAX).
uint32_t capped_product(uint32_t a, uint32_t b) {
    // Widened to 64 bits so that two counts up to INSTANCE_LIST_MAX cannot wrap before the
    // comparison.
    const uint64_t product = static_cast<uint64_t>(a) * b;
    return product > instance_cap ? instance_cap : static_cast<uint32_t>(product);
}

// CosTable offset of an angle in table units: truncated toward zero and
// reduced by 4096 keeping the dividend's sign, without an out-of-range
// conversion for huge or non-finite values.
int32_t table_offset(double x) {
    // Values beyond int range are reduced with fmod first, so the cast below stays defined. For
    // example, 5000.7 gives 904 and -5000.7 gives -904, so results lie strictly between minus and
    // plus one turn.
    if (!(std::fabs(x) < INT_TRUNCATE_LIMIT)) {
        if (std::isnan(x) || std::isinf(x)) return 0;
        x = std::fmod(x, static_cast<double>(COS_TABLE_TURN));
    }
    return static_cast<int32_t>(x) % static_cast<int32_t>(COS_TABLE_TURN);
}

void instance_add(ObjectInstance* out, const ObjectInstance& in, const float step[9], float t0, float t1, float t2) {
    // step holds translation, rotation, scale steps; t0..t2 weight the x, y, z entries.
    const float weights[3] = {t0, t1, t2};
    for (uint32_t a = 0; a < COORDS; ++a) {
        out->translation[a] = in.translation[a] + step[a] * weights[a];
        out->rotation[a] = in.rotation[a] + step[COORDS + a] * weights[a];
        out->scale[a] = in.scale[a] + step[2 * COORDS + a] * weights[a];
    }
}

// Result list of `count` entries in `spare`; false (and an empty list) when
// no memory could be had.
bool spare_ready(InstanceList* spare, uint32_t count) {
    // Emptied before reserving, so on failure the caller swaps in an empty list and the instances
    // vanish.
    spare->count = 0;
    return instance_list_reserve(spare, count);
}

void apply_grid(InstanceList* list, InstanceList* spare, const float* p) {
    const uint32_t nx = count_from_param(p[0]);
    const uint32_t ny = count_from_param(p[1]);
    const uint32_t nz = count_from_param(p[2]);
    // Output order puts the source instance outermost and z innermost: entry n =
    // ((c*nx+i)*ny+j)*nz+k. For example, 2 instances with counts 3, 4 and 5 give 120 entries. When
    // the cap cuts the total, the loops stop early and later source instances are dropped.
    const uint32_t total = capped_product(capped_product(capped_product(list->count, nx), ny), nz);
    if (!spare_ready(spare, total)) return;
    // Each step entry of the grid grows with its own axis counter.
    const float step[9] = {p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11]};
    uint32_t n = 0;
    for (uint32_t c = 0; c < list->count && n < total; ++c)
        for (uint32_t i = 0; i < nx && n < total; ++i)
            for (uint32_t j = 0; j < ny && n < total; ++j)
                for (uint32_t k = 0; k < nz && n < total; ++k)
                    instance_add(&spare->instances[n++], list->instances[c], step, static_cast<float>(i),
                                 static_cast<float>(j), static_cast<float>(k));
    // Equals total unless a count parameter was 0, in which case the result is empty.
    spare->count = n;
}

void apply_array(InstanceList* list, InstanceList* spare, const float* p) {
    const uint32_t count = count_from_param(p[0]);
    const uint32_t total = capped_product(list->count, count);
    if (!spare_ready(spare, total)) return;
    uint32_t n = 0;
    for (uint32_t c = 0; c < list->count && n < total; ++c)
        for (uint32_t i = 0; i < count && n < total; ++i) {
            const float t = static_cast<float>(i);
            // p[1..9] are the translation, rotation and scale steps; all three axes use the same
            // copy index as weight.
            instance_add(&spare->instances[n++], list->instances[c], p + 1, t, t, t);
        }
    spare->count = n;
}

bool deform_reserve(uint32_t vertex_count) {
    // Grows only. Each realloc result is stored as soon as it succeeds, so a later failure leaves
    // no block unreferenced; capacity is raised only when all three succeed.
    if (vertex_count <= deform_buffers.capacity) return true;
    const size_t floats = static_cast<size_t>(vertex_count) * COORDS;
    float* positions = static_cast<float*>(std::realloc(deform_buffers.positions, floats * sizeof(float)));
    if (positions) deform_buffers.positions = positions;
    float* normals = static_cast<float*>(std::realloc(deform_buffers.normals, floats * sizeof(float)));
    if (normals) deform_buffers.normals = normals;
    uint32_t* counts =
        static_cast<uint32_t*>(std::realloc(deform_buffers.use_counts, vertex_count * sizeof(uint32_t)));
    if (counts) deform_buffers.use_counts = counts;
    if (!positions || !normals || !counts) return false;
    deform_buffers.capacity = vertex_count;
    return true;
}

void apply_wave(const float* p, Mesh* mesh, bool use_vbo) {
    if (!mesh || !mesh->positions || mesh->vertex_count == 0 || !cos_table) return;
    const uint32_t n = mesh->vertex_count;
    DeformBuffers& deform = deform_buffers;
    // Only the first wave since deform_buffers_clear copies the mesh. Later waves add onto the
    // already displaced positions.
    if (!deform.active) {
        if (!deform_reserve(n)) return;
        std::copy(mesh->positions, mesh->positions + static_cast<size_t>(n) * COORDS, deform.positions);
        deform.vertex_count = n;
        deform.active = true;
        if (use_vbo && deform.position_buffer == 0) {
            GLuint names[2] = {0, 0};
            glGenBuffers(2, names);
            deform.position_buffer = names[0];
            deform.normal_buffer = names[1];
        }
    }
    // Parameters are p[0] phase, p[1] amplitude and p[2] frequency; angles are converted to table
    // units.
    const double phase = static_cast<double>(p[0]) * WAVE_TABLE_SCALE;
    const double frequency = static_cast<double>(p[2]) * WAVE_TABLE_SCALE;
    const float amplitude = p[1];
    // table_offset can be negative, so indexing starts one turn into cos_table.
    const float* wave = cos_table + COS_TABLE_TURN;
    float* v = deform.positions;
    for (size_t i = 0, end = static_cast<size_t>(n) * COORDS; i < end; ++i)
        v[i] += amplitude * wave[table_offset(static_cast<double>(v[i]) * frequency + phase)];

    // Normals are recomputed from the displaced positions through the mesh's indices; use_counts
    // is scratch for that call.
    mesh_normals_smooth(deform.positions, deform.normals, n, mesh->indices, mesh->index_count, deform.use_counts);
    if (use_vbo) {
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(n) * COORDS * sizeof(float);
        glBindBuffer(GL_ARRAY_BUFFER, deform.position_buffer);
        // Both arrays are reuploaded whole on every wave into the buffer names made once above.
        glBufferData(GL_ARRAY_BUFFER, bytes, deform.positions, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, deform.normal_buffer);
        glBufferData(GL_ARRAY_BUFFER, bytes, deform.normals, GL_STATIC_DRAW);
        // Unbinding keeps later client-array vertex pointers from being read as offsets into this
        // buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void apply_scatter(InstanceList* list, InstanceList* spare, const float* p, const Mesh* target) {
    if (!target) return;   // no mesh to scatter over: the list stays as it is
    const uint32_t vertices = target->positions ? target->vertex_count : 0;
    const uint32_t total = capped_product(list->count, vertices);
    if (!spare_ready(spare, total)) return;
    // With an empty target mesh, spare is empty and the caller's swap empties the list.
    if (total == 0) return;

    if (vertices > scatter_capacity) {
        float* grown = static_cast<float*>(
            std::realloc(scatter_positions, static_cast<size_t>(vertices) * COORDS * sizeof(float)));
        // Leaving here keeps spare empty, so the list also ends up empty after the swap.
        if (!grown) return;
        scatter_positions = grown;
        scatter_capacity = vertices;
    }
    // Built as translate, rotate X, Y, Z, then scale from p[0..8]. It is applied once per vertex
    // rather than per instance.
    matrix_set_identity(MATRIX_MANIPULATOR);
    matrix_translate(MATRIX_MANIPULATOR, p[0], p[1], p[2]);
    matrix_rotate_x(MATRIX_MANIPULATOR, p[3]);
    matrix_rotate_y(MATRIX_MANIPULATOR, p[4]);
    matrix_rotate_z(MATRIX_MANIPULATOR, p[5]);
    matrix_scale(MATRIX_MANIPULATOR, p[6], p[7], p[8]);
    const float* m = transform_state.slots[MATRIX_MANIPULATOR];
    for (uint32_t v = 0; v < vertices; ++v) {
        const float* in = target->positions + static_cast<size_t>(v) * COORDS;
        float* out = scatter_positions + static_cast<size_t>(v) * COORDS;
        // Column-major product: m[12+r] is the translation column.
        for (uint32_t r = 0; r < COORDS; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r];
    }

    uint32_t n = 0;
    for (uint32_t c = 0; c < list->count && n < total; ++c) {
        const ObjectInstance& in = list->instances[c];
        for (uint32_t v = 0; v < vertices && n < total; ++v) {
            ObjectInstance& out = spare->instances[n++];
            const float t = static_cast<float>(v);
            for (uint32_t a = 0; a < COORDS; ++a) {
                out.translation[a] = scatter_positions[static_cast<size_t>(v) * COORDS + a] + in.translation[a];
                // Each copy keeps the scatter rotation p[3..5] and adds v times the per-vertex
                // step p[9..11]; scale is copied unchanged.
                out.rotation[a] = in.rotation[a] + p[3 + a] + t * p[9 + a];
                out.scale[a] = in.scale[a];
            }
        }
    }
    spare->count = n;
}

void apply_centroid(InstanceList* list, const float* p, Mesh* mesh) {
    if (!mesh) return;
    // Works in place with no swap. Every instance shifts by the centroid times p[0].
    const float* centre = mesh_centroid(mesh);
    for (uint32_t c = 0; c < list->count; ++c)
        for (uint32_t a = 0; a < COORDS; ++a) list->instances[c].translation[a] += centre[a] * p[0];
}

}  // namespace

void manipulators_instance_cap_set(uint32_t cap) {
    // Values above INSTANCE_LIST_MAX are clamped to it.
    instance_cap = cap < INSTANCE_LIST_MAX ? cap : INSTANCE_LIST_MAX;
}

bool instance_list_reserve(InstanceList* list, uint32_t count) {
    if (count <= list->capacity) return true;
    // Growth starts at 16 and doubles, jumping to INSTANCE_LIST_MAX once past half of it. For
    // example, capacity 0 with count 40 goes 16, 32, 64. A count above the maximum returns false,
    // and existing entries and count are kept.
    uint32_t capacity = list->capacity < INSTANCE_LIST_MIN_CAPACITY ? INSTANCE_LIST_MIN_CAPACITY : list->capacity;
    while (capacity < count) capacity = capacity > INSTANCE_LIST_MAX / 2 ? INSTANCE_LIST_MAX : capacity * 2;
    if (capacity < count) return false;
    auto* grown = static_cast<ObjectInstance*>(std::realloc(list->instances, capacity * sizeof(ObjectInstance)));
    if (!grown) return false;
    list->instances = grown;
    list->capacity = capacity;
    return true;
}

void instance_list_release(InstanceList* list) {
    std::free(list->instances);
    list->instances = nullptr;
    list->count = 0;
    list->capacity = 0;
}

// Keeps the memory and buffer names; the next wave copies fresh positions from its mesh.
void deform_buffers_clear() {
    deform_buffers.active = false;
    deform_buffers.vertex_count = 0;
}

void deform_buffers_release() {
    DeformBuffers& deform = deform_buffers;
    // Needs the GL context that made the buffers. The record is then zeroed, so a second release
    // does nothing more.
    gl_release_buffer(&deform.position_buffer);
    gl_release_buffer(&deform.normal_buffer);
    std::free(deform.positions);
    std::free(deform.normals);
    std::free(deform.use_counts);
    deform = DeformBuffers{};
    std::free(scatter_positions);
    scatter_positions = nullptr;
    scatter_capacity = 0;
}

uint32_t manipulator_param_count(uint8_t kind) {
    // Grid 12 (three counts, nine steps), array 10, wave 3, scatter 12, centroid 1.
    return kind < MANIPULATOR_KIND_COUNT ? MANIPULATOR_PARAMS_BY_KIND[kind] : 0;
}

void manipulator_apply(InstanceList* list, InstanceList* spare, uint8_t kind,
                       const float params[MANIPULATOR_PARAM_COUNT], Mesh* mesh, bool use_vbo,
                       const Mesh* manipulator_mesh) {
    switch (kind) {
    case MANIP_GRID:
        apply_grid(list, spare, params);
        break;
    case MANIP_ARRAY:
        apply_array(list, spare, params);
        break;
    case MANIP_WAVE:
        apply_wave(params, mesh, use_vbo);
        return;   // the instances stay as they are
    case MANIP_SCATTER:
        if (!manipulator_mesh) return;
        apply_scatter(list, spare, params, manipulator_mesh);
        break;
    case MANIP_CENTROID:
        apply_centroid(list, params, mesh);
        return;
    default:
        return;   // undefined kinds pass the list through
    }
    // Grid, array and scatter build into spare. The swap makes that the list and leaves the old
    // entries and their capacity in spare as scratch for the next call.
    std::swap(*list, *spare);
}

const float* mesh_centroid(Mesh* mesh) {
    static const float origin[COORDS] = {0.0f, 0.0f, 0.0f};
    // The first result is cached on the mesh in memory allocated here, and later calls return it
    // unchanged.
    if (mesh->centroid) return mesh->centroid;
    if (mesh->vertex_count == 0 || !mesh->positions) return origin;
    auto* centre = static_cast<float*>(std::malloc(COORDS * sizeof(float)));
    // The origin is returned without caching, so an empty mesh or a failed allocation is retried
    // on the next call.
    if (!centre) return origin;
    double sum[COORDS] = {0.0, 0.0, 0.0};
    // Sums are kept in double so that many vertices lose less precision before dividing by the
    // vertex count.
    for (uint32_t v = 0; v < mesh->vertex_count; ++v)
        for (uint32_t a = 0; a < COORDS; ++a) sum[a] += mesh->positions[static_cast<size_t>(v) * COORDS + a];
    for (uint32_t a = 0; a < COORDS; ++a) centre[a] = static_cast<float>(sum[a] / mesh->vertex_count);
    mesh->centroid = centre;
    return centre;
}

