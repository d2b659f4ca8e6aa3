// Mesh generation: creation and per-draw update of the water grid, ripple
// grid, rose fan, cone fan and cylinder pipe, the pipe's path tables, and the
// smooth-normal routine. Parameters arrive as numbers.
// Depends on: gen/meshgen.h, gen/tables.h (cos_table).
#include "gen/meshgen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "gen/tables.h"

namespace {

// Builds and animates five procedural meshes: a water grid, a ripple grid, a rose fan, a cone fan
// and a cylinder pipe. genmesh_create zeroes the state and mesh, then allocates the kind's extra
// state and any starting arrays. genmesh_state_generate is called per draw with a few floats and
// hands them to the kind's update, which rewrites vertex data; every update except the pipe's then
// recomputes smooth normals through one shared counter array. The cone and the pipe build their
// arrays lazily inside their updates, and the pipe lays itself out from forty paths, either copied
// from built-in tables or drawn from rand(). genmesh_state_release frees everything.
constexpr double PI_DOUBLE = 3.14159265358979323846;

constexpr float TWO_PI = 6.28318530717958647692f;
// Added to an angle in rose_update so that table_cos returns cos(a + π/2), which is minus the sine
// of a, up to table truncation.
constexpr float HALF_PI = 1.57079632679489661923f;
constexpr uint32_t COORDS = 3;           // floats per position or normal
constexpr uint32_t TEXCOORDS = 2;        // floats per texture coordinate
constexpr uint32_t TRIANGLE_INDICES = 3;

// Largest float magnitude that still truncates into int32.
constexpr float INT32_LIMIT = 2147483648.0f;

// Water grid.
constexpr uint32_t WATER_DROPS = 4;
// One height per drop, written at a random cell after every water step.
constexpr int32_t WATER_DROP_VALUES[WATER_DROPS] = {-6, -5, -6, -5};
constexpr int32_t WATER_DAMPING_SHIFT = 5;   // height loses 1/32 per step
constexpr double WATER_HEIGHT_LIMIT = 4.8;   // heights above this are cut back
constexpr int32_t WATER_HEIGHT_CAP = 4;
constexpr double WATER_HEIGHT_SCALE = 0.2;   // grid units to vertex y
// The three grids are blended with weights 0.5(1 − f), 0.5 and 0.5f, which always sum to 1.
constexpr double WATER_BLEND = 0.5;
constexpr int32_t WATER_RESYNC_DISTANCE = 2; // clock jumps this far resynchronise without stepping
// Minimum clock advance before one simulation step is taken; at most one step happens per call.
constexpr float WATER_STEP_DISTANCE = 1.0f;

// Ripple grid.
constexpr int32_t RIPPLE_HALF = GRID_SIDE / 2;     // i, j run over -15..14
// Must stay equal to RIPPLE_RADIUS squared, 14 × 14, or the cut-off circle and the amplitude
// falloff would disagree.
constexpr int32_t RIPPLE_RADIUS_SQ = 196;          // flat beyond radius 14
constexpr float RIPPLE_RADIUS = 14.0f;
// At the centre the amplitude is 14 × 0.1 = 1.4, and it falls linearly to zero at the rim.
constexpr float RIPPLE_AMPLITUDE = 0.1f;
constexpr float RIPPLE_MIN_PHASE_CHANGE = 0.01f;

// Cone fan.
constexpr float CONE_CENTRE_TEXCOORD = 0.5f;

// Cylinder pipe.
constexpr float PIPE_OUTER_RADIUS = 10.0f;
constexpr float PIPE_UNIT_DEPTH = 0.1f;        // z per path unit
constexpr uint32_t PIPE_TURN_ADVANCE = 4;      // path positions per turn piece
constexpr int32_t PIPE_TURN_PIECE_LENGTH = 1;
constexpr float PIPE_WINDOW_MARGIN = 0.01f;
constexpr int32_t PIPE_CELL_TABLE_STEP = COS_TABLE_TURN / PIPE_CELLS;   // table entries per cell
// Subtracting this from an entry reads cos(θ − π/2), which is sin θ, so pipe_piece can get both
// the sine and the cosine from the one cosine table.
constexpr int32_t COS_TABLE_QUARTER = COS_TABLE_TURN / 4;
// A piece is five quads, so vertex v of a piece belongs to quad v / 4.
constexpr uint32_t PIPE_QUAD_VERTICES = 4;
constexpr uint32_t PIPE_KNOT_SPAN = PIPE_KNOT_MAX;        // rand() % 98 + 1 gives 1..98
constexpr uint32_t PIPE_KNOT_GAP_RANGE = 100;             // further knots: + (rand() % 100) / 2 + 5
constexpr uint32_t PIPE_KNOT_GAP_MIN = 5;
constexpr uint32_t PIPE_TURN_RANGE = 32;                  // turn = rand() % 32 - 16, 0 becoming 1
constexpr int32_t PIPE_TURN_OFFSET = 16;
// Thirty piece-local vertex numbers, two triangles for each of the five quads in pipe_piece's
// corner list; pipe_piece adds the piece's first vertex to each.
constexpr uint32_t PIPE_PIECE_TRIANGLES[PIPE_PIECE_INDICES] = {
    5, 4, 6,  6, 4, 7,  18, 17, 16,  18, 16, 19,  13, 12, 15,
    13, 15, 14,  8, 11, 10,  9, 8, 10,  2, 1, 3,  1, 0, 3,
};
constexpr float PIPE_WALL_NORMAL = 0.1f;   // the inner face and both sides share this normal

// Built-in path tables for seeds 1, 2 and 3. Each path starts in the cell
// where the previous one ends, as the generator's paths do.
constexpr PipePath PIPE_PATHS_SEED1[PIPE_PATH_COUNT] = {
    {0, 3, {28, 72, 86, 0}, {8, 5, -7, 0}},
    {7, 2, {66, 74, 0, 0}, {-5, 7, 0, 0}},
    {9, 2, {59, 86, 0, 0}, {-3, -3, 0, 0}},
    {1, 2, {8, 61, 0, 0}, {-4, -11, 0, 0}},
    {48, 1, {72, 0, 0, 0}, {-6, 0, 0, 0}},
    {41, 1, {53, 0, 0, 0}, {7, 0, 0, 0}},
    {49, 1, {73, 0, 0, 0}, {9, 0, 0, 0}},
    {59, 2, {74, 91, 0, 0}, {-13, -15, 0, 0}},
    {29, 1, {95, 0, 0, 0}, {15, 0, 0, 0}},
    {45, 1, {92, 0, 0, 0}, {-4, 0, 0, 0}},
    {40, 1, {65, 0, 0, 0}, {-7, 0, 0, 0}},
    {32, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {32, 3, {3, 44, 55, 0}, {10, -8, -10, 0}},
    {23, 2, {33, 65, 0, 0}, {-12, 9, 0, 0}},
    {20, 4, {12, 36, 63, 78}, {9, -14, -7, -10}},
    {60, 2, {78, 96, 0, 0}, {11, 5, 0, 0}},
    {14, 3, {26, 80, 93, 0}, {12, -3, -14, 0}},
    {8, 4, {8, 36, 68, 84}, {-9, 6, -3, -14}},
    {50, 2, {79, 89, 0, 0}, {7, 14, 0, 0}},
    {9, 2, {3, 54, 0, 0}, {12, -13, 0, 0}},
    {8, 2, {83, 96, 0, 0}, {-9, 14, 0, 0}},
    {13, 1, {84, 0, 0, 0}, {1, 0, 0, 0}},
    {15, 4, {13, 19, 38, 92}, {-9, 15, -4, 7}},
    {24, 4, {14, 23, 67, 93}, {4, 14, -15, 13}},
    {42, 3, {33, 59, 95, 0}, {3, 5, -3, 0}},
    {48, 4, {13, 37, 50, 87}, {-5, -12, -3, 1}},
    {27, 2, {72, 96, 0, 0}, {-9, -9, 0, 0}},
    {7, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {7, 4, {13, 23, 74, 94}, {-12, -4, 13, 9}},
    {13, 1, {68, 0, 0, 0}, {-9, 0, 0, 0}},
    {3, 3, {59, 67, 85, 0}, {-14, -12, -12, 0}},
    {26, 3, {58, 78, 95, 0}, {12, -7, -8, 0}},
    {22, 2, {77, 86, 0, 0}, {1, 3, 0, 0}},
    {28, 1, {58, 0, 0, 0}, {-12, 0, 0, 0}},
    {15, 3, {62, 74, 95, 0}, {10, 13, -15, 0}},
    {24, 3, {22, 54, 67, 0}, {1, -3, -10, 0}},
    {11, 1, {83, 0, 0, 0}, {7, 0, 0, 0}},
    {19, 1, {93, 0, 0, 0}, {14, 0, 0, 0}},
    {34, 2, {61, 76, 0, 0}, {-6, -4, 0, 0}},
    {22, 2, {70, 84, 0, 0}, {-15, 1, 0, 0}},
};

// Same layout as the seed 1 table; rows with a zero knot count are straight runs that keep their
// start cell.
constexpr PipePath PIPE_PATHS_SEED2[PIPE_PATH_COUNT] = {
    {0, 1, {86, 0, 0, 0}, {2, 0, 0, 0}},
    {3, 1, {58, 0, 0, 0}, {8, 0, 0, 0}},
    {12, 2, {71, 96, 0, 0}, {9, -15, 0, 0}},
    {6, 1, {67, 0, 0, 0}, {10, 0, 0, 0}},
    {17, 4, {29, 43, 56, 78}, {14, -8, -11, 11}},
    {23, 3, {66, 74, 94, 0}, {-14, 10, -15, 0}},
    {3, 1, {73, 0, 0, 0}, {-8, 0, 0, 0}},
    {58, 1, {97, 0, 0, 0}, {-6, 0, 0, 0}},
    {51, 2, {40, 74, 0, 0}, {1, -11, 0, 0}},
    {41, 1, {68, 0, 0, 0}, {12, 0, 0, 0}},
    {54, 1, {80, 0, 0, 0}, {-12, 0, 0, 0}},
    {41, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {41, 3, {13, 45, 95, 0}, {-12, 9, 4, 0}},
    {43, 2, {78, 92, 0, 0}, {10, -12, 0, 0}},
    {41, 2, {64, 74, 0, 0}, {-5, -14, 0, 0}},
    {20, 3, {13, 23, 76, 0}, {-12, 14, -13, 0}},
    {8, 3, {64, 86, 92, 0}, {-3, -5, -9, 0}},
    {52, 3, {75, 85, 95, 0}, {-16, -1, -13, 0}},
    {19, 3, {30, 66, 91, 0}, {9, 14, -6, 0}},
    {37, 3, {37, 54, 84, 0}, {-15, 11, -7, 0}},
    {25, 4, {6, 16, 38, 79}, {5, 10, -14, 8}},
    {36, 2, {43, 93, 0, 0}, {-14, -9, 0, 0}},
    {11, 2, {45, 82, 0, 0}, {-11, 11, 0, 0}},
    {11, 2, {17, 60, 0, 0}, {-10, 3, 0, 0}},
    {4, 4, {12, 19, 36, 77}, {8, 11, 2, 1}},
    {30, 1, {91, 0, 0, 0}, {3, 0, 0, 0}},
    {34, 1, {81, 0, 0, 0}, {13, 0, 0, 0}},
    {48, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {48, 1, {95, 0, 0, 0}, {-2, 0, 0, 0}},
    {45, 4, {34, 47, 53, 83}, {1, -11, 4, 3}},
    {44, 2, {49, 97, 0, 0}, {12, -15, 0, 0}},
    {41, 1, {85, 0, 0, 0}, {4, 0, 0, 0}},
    {46, 3, {29, 64, 74, 0}, {-11, -2, -6, 0}},
    {24, 2, {78, 89, 0, 0}, {6, 9, 0, 0}},
    {41, 4, {35, 56, 71, 77}, {11, -9, 2, -3}},
    {42, 4, {12, 50, 57, 68}, {-8, -1, 4, 9}},
    {46, 1, {82, 0, 0, 0}, {1, 0, 0, 0}},
    {48, 2, {54, 74, 0, 0}, {11, 13, 0, 0}},
    {10, 1, {95, 0, 0, 0}, {5, 0, 0, 0}},
    {16, 1, {88, 0, 0, 0}, {4, 0, 0, 0}},
};

// pipe_paths_build copies these tables verbatim, so for seeds 1 to 3 rand() is seeded but never
// drawn from.
constexpr PipePath PIPE_PATHS_SEED3[PIPE_PATH_COUNT] = {
    {0, 4, {16, 36, 67, 89}, {11, 9, -6, -8}},
    {6, 1, {65, 0, 0, 0}, {-5, 0, 0, 0}},
    {0, 2, {26, 58, 0, 0}, {-14, 6, 0, 0}},
    {56, 1, {64, 0, 0, 0}, {7, 0, 0, 0}},
    {0, 2, {29, 80, 0, 0}, {12, 13, 0, 0}},
    {27, 2, {52, 58, 0, 0}, {5, -12, 0, 0}},
    {20, 2, {61, 98, 0, 0}, {-11, 2, 0, 0}},
    {11, 2, {44, 86, 0, 0}, {-14, -2, 0, 0}},
    {57, 1, {88, 0, 0, 0}, {-13, 0, 0, 0}},
    {43, 2, {41, 60, 0, 0}, {-16, -8, 0, 0}},
    {17, 3, {51, 77, 84, 0}, {-1, 8, -13, 0}},
    {10, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {10, 3, {35, 65, 78, 0}, {8, 11, -4, 0}},
    {26, 2, {26, 79, 0, 0}, {13, -4, 0, 0}},
    {35, 1, {97, 0, 0, 0}, {-8, 0, 0, 0}},
    {26, 2, {18, 60, 0, 0}, {1, -5, 0, 0}},
    {22, 3, {4, 33, 50, 0}, {5, 12, 7, 0}},
    {49, 3, {20, 60, 97, 0}, {8, -10, -4, 0}},
    {42, 3, {8, 57, 89, 0}, {1, -1, -12, 0}},
    {29, 2, {58, 90, 0, 0}, {4, 9, 0, 0}},
    {44, 1, {78, 0, 0, 0}, {-8, 0, 0, 0}},
    {35, 2, {71, 76, 0, 0}, {13, -16, 0, 0}},
    {32, 4, {7, 33, 78, 93}, {-1, 8, 9, 14}},
    {0, 1, {69, 0, 0, 0}, {-16, 0, 0, 0}},
    {47, 2, {27, 60, 0, 0}, {6, 10, 0, 0}},
    {1, 2, {56, 87, 0, 0}, {3, -12, 0, 0}},
    {56, 1, {75, 0, 0, 0}, {4, 0, 0, 0}},
    {61, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {61, 4, {8, 15, 43, 48}, {15, -13, -10, -5}},
    {46, 3, {22, 51, 93, 0}, {3, -10, 14, 0}},
    {54, 3, {43, 65, 89, 0}, {-14, -11, 9, 0}},
    {37, 2, {37, 80, 0, 0}, {-7, 8, 0, 0}},
    {38, 2, {28, 78, 0, 0}, {3, -11, 0, 0}},
    {30, 2, {67, 83, 0, 0}, {-10, 8, 0, 0}},
    {28, 4, {8, 51, 76, 97}, {-2, 5, -13, -14}},
    {2, 2, {32, 67, 0, 0}, {5, -2, 0, 0}},
    {5, 1, {90, 0, 0, 0}, {-5, 0, 0, 0}},
    {63, 4, {39, 49, 69, 89}, {-1, -12, 7, 14}},
    {7, 4, {4, 22, 28, 66}, {-12, 11, 4, -13}},
    {61, 4, {10, 23, 52, 67}, {-2, -4, 5, 9}},
};

// Use counters of mesh_compute_normals, one per possible vertex; kept here so
// recomputing normals never allocates (main thread only).
uint32_t normal_use_counts[MESH_MAX_VERTICES + 1];

// A real truncated toward zero into int32; values no int32 can hold (and NaN)
// are clamped to the nearest end of the range (NaN to 0).
int32_t truncate_int32(float value) {
    // Only NaN compares unequal to itself.
    if (value != value) return 0;
    // 2^31 is exact in float, and every float below it casts to int32 without overflow (the
    // largest such float is 2147483520).
    if (value >= INT32_LIMIT) return INT32_MAX;
    if (value <= -INT32_LIMIT) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Cosine from the table: the angle as a table index, truncated and reduced
// with the sign of the angle, read from the middle of the two-turn table.
float table_cos(float angle) {
    // Converts radians to table entries, so an angle of π becomes COS_TABLE_TURN / 2.
    float index = angle * static_cast<float>(COS_TABLE_TURN) / TWO_PI;
    // The negated test also catches NaN and infinity. Without it, casting an index at or beyond
    // 2^31 to int32 would overflow.
    if (!(std::fabs(index) < INT32_LIMIT)) {
        index = std::fmod(index, static_cast<float>(COS_TABLE_TURN));   // same remainder, exactly
        if (index != index) index = 0.0f;                                // NaN or infinite angle
    }
    // Truncation is toward zero and % keeps the sign, so the entry lies strictly between −TURN and
    // TURN and the read index stays inside the two-turn table. For example, −π/2 gives −TURN/4 and
    // reads entry 3·TURN/4.
    const int32_t entry = static_cast<int32_t>(index) % static_cast<int32_t>(COS_TABLE_TURN);
    return cos_table[COS_TABLE_TURN + entry];
}

// Cosine and sine of a whole number of table entries (signed).
float table_cos_entry(int32_t entry) {
    // Negative entries work the same way. For example, −COS_TABLE_QUARTER reads index TURN −
    // QUARTER.
    return cos_table[COS_TABLE_TURN + entry % static_cast<int32_t>(COS_TABLE_TURN)];
}

// --- Mesh blocks (kinds 0..3) ---

// Frees the kind's arrays and the renderer's caches that depend on them.
void mesh_block_release(Mesh* mesh) {
    std::free(mesh->file_data);
    std::free(mesh->edge_indices);
    // Nulled so that cone_rebuild and genmesh_state_release can call this again on the same mesh.
    mesh->file_data = nullptr;
    mesh->edge_indices = nullptr;
    mesh_clear_arrays(mesh);
}

// One zeroed block holding positions, `sets` texture-coordinate sets, normals
// and indices, laid out like a model file. Without sets, set 0 points at the
// normals as it does for models. False (and an empty mesh) when out of memory.
bool mesh_block_alloc(Mesh* mesh, uint32_t vertices, uint32_t index_count, uint32_t sets) {
    const size_t v = vertices;
    // Positions and normals take three floats each and every set takes two. For example, a cone
    // with 8 segments has 9 vertices and one set: 54 + 18 = 72 floats (288 bytes) plus 24 indices
    // (48 bytes), 336 bytes in all.
    const size_t floats = v * COORDS * 2 + v * TEXCOORDS * sets;
    const size_t bytes = floats * sizeof(float) + static_cast<size_t>(index_count) * sizeof(uint16_t);
    // calloc zeroes the block, so every vertex starts at the origin until an update moves it; the
    // rose's centre vertex relies on this.
    auto* block = static_cast<uint8_t*>(std::calloc(1, bytes));
    if (!block) return false;
    float* f = reinterpret_cast<float*>(block);
    mesh->file_data = block;
    // Narrowed to 16 bits to match the 16-bit indices.
    mesh->vertex_count = static_cast<uint16_t>(vertices);
    mesh->index_count = index_count;
    mesh->positions = f;
    f += v * COORDS;
    // Texture sets sit between the positions and the normals, one after another.
    for (uint32_t s = 0; s < sets; ++s, f += v * TEXCOORDS) mesh->texcoords[s] = f;
    mesh->texcoord_set_count = static_cast<uint8_t>(sets);
    mesh->normals = f;
    f += v * COORDS;
    if (sets == 0) mesh->texcoords[0] = mesh->normals;
    // The indices follow the floats; a float boundary is also a valid uint16_t boundary.
    mesh->indices = reinterpret_cast<uint16_t*>(f);
    return true;
}

void put3(float* array, uint32_t vertex, float x, float y, float z) {
    // The offset is computed in size_t so that vertex × 3 cannot wrap in 32 bits.
    float* p = array + static_cast<size_t>(vertex) * COORDS;
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

void put_triangle(uint16_t* indices, uint32_t triangle, uint32_t a, uint32_t b, uint32_t c) {
    // Vertex numbers are stored in 16 bits, so a, b and c must be below 65536.
    uint16_t* t = indices + static_cast<size_t>(triangle) * TRIANGLE_INDICES;
    t[0] = static_cast<uint16_t>(a);
    t[1] = static_cast<uint16_t>(b);
    t[2] = static_cast<uint16_t>(c);
}

// --- Creation ---

// 30 x 30 vertices at (r, 0, c) with both sets (r/30, c/30); the cells' first
// triangles, then their second ones.
void grid_create(Mesh* mesh) {
    // On failure the mesh stays zeroed, and the updates return early on its null positions.
    if (!mesh_block_alloc(mesh, GRID_VERTICES, GRID_TRIANGLES * TRIANGLE_INDICES, GRID_TEXCOORD_SETS)) return;
    const float side = static_cast<float>(GRID_SIDE);
    for (uint32_t r = 0; r < GRID_SIDE; ++r) {
        for (uint32_t c = 0; c < GRID_SIDE; ++c) {
            const uint32_t v = r * GRID_SIDE + c;
            // x is the row and z the column; y stays 0 until water_update or ripple_update writes
            // it.
            put3(mesh->positions, v, static_cast<float>(r), 0.0f, static_cast<float>(c));
            for (uint32_t s = 0; s < GRID_TEXCOORD_SETS; ++s) {
                mesh->texcoords[s][v * TEXCOORDS] = static_cast<float>(r) / side;
                mesh->texcoords[s][v * TEXCOORDS + 1] = static_cast<float>(c) / side;
            }
        }
    }
    uint32_t t = 0;
    for (uint32_t r = 0; r + 1 < GRID_SIDE; ++r)
        for (uint32_t c = 0; c + 1 < GRID_SIDE; ++c, ++t) {
            const uint32_t v = r * GRID_SIDE + c;
            // First triangle of a cell: (r,c), (r,c+1), (r+1,c+1). For the cell at the origin that
            // is 0, 1, 31.
            put_triangle(mesh->indices, t, v, v + 1, v + GRID_SIDE + 1);
        }
    for (uint32_t r = 0; r + 1 < GRID_SIDE; ++r)
        for (uint32_t c = 0; c + 1 < GRID_SIDE; ++c, ++t) {
            const uint32_t v = r * GRID_SIDE + c;
            // Second triangle: (r,c), (r+1,c+1), (r+1,c). For the cell at the origin that is 0,
            // 31, 30. Together both loops write 29 × 29 × 2 triangles.
            put_triangle(mesh->indices, t, v, v + GRID_SIDE + 1, v + GRID_SIDE);
        }
    mesh_compute_normals(mesh);
}

// 256 vertices at the origin fanned around vertex 0, closing back on vertex 1.
void rose_create(Mesh* mesh) {
    // No normals are computed here; positions stay at the origin until rose_update places them and
    // computes normals.
    if (!mesh_block_alloc(mesh, ROSE_VERTICES, ROSE_TRIANGLES * TRIANGLE_INDICES, 0)) return;
    for (uint32_t i = 1; i + 1 < ROSE_VERTICES; ++i) put_triangle(mesh->indices, i - 1, 0, i, i + 1);
    // The closing triangle (0, last, 1) joins the fan back to its first rim vertex.
    put_triangle(mesh->indices, ROSE_TRIANGLES - 1, 0, ROSE_VERTICES - 1, 1);
}

// --- Updates ---

void water_step(WaterState* water) {
    // older receives the pre-step current heights before the slots are renamed.
    std::memcpy(water->grids[water->older], water->grids[water->current], sizeof(water->grids[0]));
    // After the swap, current names the latest heights and newest names the state before them. The
    // loop reads each cell's previous value from newest before overwriting it.
    std::swap(water->current, water->newest);
    const int32_t* current = water->grids[water->current];
    int32_t* newest = water->grids[water->newest];
    // Rows 1..28: the neighbours of the edge columns wrap into the next row,
    // but those columns are cleared right after.
    for (uint32_t i = GRID_SIDE; i < GRID_VERTICES - GRID_SIDE; ++i) {
        // Half the neighbour sum minus the previous height; >> rounds down on the usual arithmetic
        // shift. For example, neighbours 0, 0, −6, 0 with a previous height of 0 give −3, and
        // damping (−3 >> 5 = −1) leaves −2.
        int32_t h = ((current[i - 1] + current[i + 1] + current[i - GRID_SIDE] + current[i + GRID_SIDE]) >> 1) -
                    newest[i];
        h -= h >> WATER_DAMPING_SHIFT;
        // h is compared as a double, so any height of 5 or more becomes 4; negative heights are
        // not capped.
        if (h > WATER_HEIGHT_LIMIT) h = WATER_HEIGHT_CAP;
        newest[i] = h;
    }
    for (uint32_t r = 0; r < GRID_SIDE; ++r) {
        newest[r * GRID_SIDE] = 0;
        newest[r * GRID_SIDE + GRID_SIDE - 1] = 0;
    }
    int32_t* drops = water->grids[water->current];
    // Drops land in the current grid, not the one just stepped. rand() % 900 may pick any cell,
    // edges included, and a repeated cell is simply overwritten.
    for (uint32_t d = 0; d < WATER_DROPS; ++d) drops[std::rand() % GRID_VERTICES] = WATER_DROP_VALUES[d];
}

// params[0] is the clock. Steps are taken at whole clock units, and the fractional part blends the
// three grids between steps.
void water_update(GenmeshState* state, Mesh* mesh, float clock) {
    WaterState* water = state->water;
    if (!water || !mesh->positions) return;
    const double s = water->step;
    // A jump of two or more units snaps the step to the truncated clock without simulating. For
    // example, with step 10 and clock 13.5, step becomes 13 and no step follows, since 13.5 < 14.
    if (clock >= s + WATER_RESYNC_DISTANCE || clock <= s - WATER_RESYNC_DISTANCE) water->step = truncate_int32(clock);
    // With step 10 and clock 11.2, one step runs and step becomes 11.
    if (clock >= static_cast<double>(water->step) + WATER_STEP_DISTANCE) {
        water_step(water);
        water->step = truncate_int32(clock);
    }
    float f = std::fabs(clock - static_cast<float>(water->step));
    // f exceeds 1 only when the clock runs behind step. For example, step 10 and clock 8.5 give
    // 1.5, which reduces to 0.5.
    if (f > 1.0f) f -= std::floor(f);
    const double older_weight = WATER_BLEND * (1.0 - f);
    const double newest_weight = WATER_BLEND * f;
    const int32_t* older = water->grids[water->older];
    const int32_t* current = water->grids[water->current];
    const int32_t* newest = water->grids[water->newest];
    for (uint32_t v = 0; v < GRID_VERTICES; ++v) {
        // For example, with f = 0.25 and a lone −6 in current, y = 0.2 × 0.5 × −6 = −0.6.
        const double y = WATER_HEIGHT_SCALE *
                         (older_weight * older[v] + WATER_BLEND * current[v] + newest_weight * newest[v]);
        mesh->positions[v * COORDS + 1] = static_cast<float>(y);
    }
    mesh_compute_normals(mesh);
}

// params[0] is the phase. The update rewrites only y, as concentric waves that move outward as the
// phase grows.
void ripple_update(GenmeshState* state, Mesh* mesh, float phase) {
    if (!mesh->positions) return;
    // The negated comparison also skips the update when phase is NaN.
    if (!(std::fabs(phase - state->phase) >= RIPPLE_MIN_PHASE_CHANGE)) return;   // too small to see
    state->phase = phase;
    for (int32_t i = -RIPPLE_HALF; i < RIPPLE_HALF; ++i) {
        for (int32_t j = -RIPPLE_HALF; j < RIPPLE_HALF; ++j) {
            const int32_t d2 = i * i + j * j;
            float y = 0.0f;
            // Cells outside radius 14, such as the corners, are flattened to zero.
            if (d2 <= RIPPLE_RADIUS_SQ) {
                const float r = std::sqrt(static_cast<float>(d2));
                // For example, i = 3 and j = 4 give r = 5 and y = 9 × 0.1 × cos(5 − phase), at
                // most 0.9.
                y = (RIPPLE_RADIUS - r) * RIPPLE_AMPLITUDE * table_cos(r - phase);
            }
            // Shifts i and j from −15..14 back to rows and columns 0..29.
            const uint32_t v = static_cast<uint32_t>(i + RIPPLE_HALF) * GRID_SIDE + static_cast<uint32_t>(j + RIPPLE_HALF);
            mesh->positions[v * COORDS + 1] = y;
        }
    }
    mesh_compute_normals(mesh);
}

void rose_update(Mesh* mesh, float rate, float offset) {
    if (!mesh->positions) return;
    // Vertex 0, the fan's centre, is never written and stays at the origin. Each other vertex i is
    // placed by the angle rate × i, and every z stays 0.
    for (uint32_t i = 1; i < ROSE_VERTICES; ++i) {
        const float fi = static_cast<float>(i);
        const float angle = rate * fi;
        const float c = table_cos(angle);
        const float e = table_cos(angle + HALF_PI);
        put3(mesh->positions, i, (offset + fi + c) * c, (fi + offset + e) * e, 0.0f);
    }
    mesh_compute_normals(mesh);
}

// Rebuilds the fan's arrays for n segments; false when out of memory.
bool cone_rebuild(Mesh* mesh, int32_t n) {
    // The old arrays are freed first, so on failure the mesh is left empty.
    mesh_block_release(mesh);
    const uint32_t segments = static_cast<uint32_t>(n);
    if (!mesh_block_alloc(mesh, segments + 1, segments * TRIANGLE_INDICES, 1)) return false;
    // Triangle k − 1 is (0, k, k + 1), and the last one wraps to vertex 1. With n = 3 that gives
    // (0,1,2), (0,2,3), (0,3,1).
    for (uint32_t k = 1; k <= segments; ++k) put_triangle(mesh->indices, k - 1, 0, k, k < segments ? k + 1 : 1);
    return true;
}

// params are the segment count, slant length and half angle. The apex sits at the origin and the
// rim circle at y = −height.
void cone_update(GenmeshState* state, Mesh* mesh, float count, float slant, float half_angle) {
    // Counts at or below the minimum, and NaN, become CONE_MIN_SEGMENTS; others are truncated, so
    // 7.9 gives 7.
    int32_t n = count > static_cast<float>(CONE_MIN_SEGMENTS) ? truncate_int32(count) : CONE_MIN_SEGMENTS;
    if (n > CONE_MAX_SEGMENTS) n = CONE_MAX_SEGMENTS;
    if (n != state->segment_count) {
        // Marked unbuilt before rebuilding, so a failed allocation is retried on the next call
        // instead of leaving a stale count.
        state->segment_count = CONE_NOT_BUILT;
        if (!cone_rebuild(mesh, n)) return;
        state->segment_count = n;
    }
    // For example, slant 2 and half angle π/6 give radius 1 and height ≈ 1.732.
    const float radius = slant * std::sin(half_angle);
    const float height = slant * std::cos(half_angle);
    put3(mesh->positions, 0, 0.0f, 0.0f, 0.0f);
    float* tc = mesh->texcoords[0];
    tc[0] = CONE_CENTRE_TEXCOORD;
    tc[1] = CONE_CENTRE_TEXCOORD;
    for (int32_t k = 1; k <= n; ++k) {
        // The C library's double-precision cosine and sine.
        const double w = 2.0 * PI_DOUBLE * static_cast<double>(k) / static_cast<double>(n);
        const float cw = static_cast<float>(std::cos(w));
        const float sw = static_cast<float>(std::sin(w));
        put3(mesh->positions, static_cast<uint32_t>(k), radius * cw, -height, radius * sw);
        // Maps the unit circle onto the texture square centred at (0.5, 0.5).
        tc[k * TEXCOORDS] = (cw + 1.0f) * 0.5f;
        tc[k * TEXCOORDS + 1] = (sw + 1.0f) * 0.5f;
    }
    mesh_compute_normals(mesh);
}

// --- Cylinder pipe ---

uint32_t turn_size(int16_t turn) {
    // The value is widened first, so even −32768 has a magnitude.
    return static_cast<uint32_t>(turn < 0 ? -static_cast<int32_t>(turn) : turn);
}

uint32_t path_knot_count(const PipePath& path) {
    // Clamped so that a larger count never reads past the knots and turns arrays.
    return path.knot_count < PIPE_MAX_KNOTS ? path.knot_count : PIPE_MAX_KNOTS;
}

// Pieces of a full path: its straight runs and one piece per turned cell.
uint32_t path_pieces(const PipePath& path) {
    const uint32_t knots = path_knot_count(path);
    uint32_t pieces = knots + 1;
    // For example, seed 1's first path has 3 knots with turns 8, 5 and −7, giving 4 + 8 + 5 + 7 =
    // 24 pieces.
    for (uint32_t k = 0; k < knots; ++k) pieces += turn_size(path.turns[k]);
    return pieces;
}

// Where the pieces go while one pipe is laid out.
struct PipeWriter {
    float* positions;
    float* normals;
    uint16_t* indices;
    uint32_t pieces;   // written so far
    // PIPE_OUTER_RADIUS minus params[3], so params[3] is the wall thickness.
    float inner_radius;
};

// One box piece in cell `cell` from z position `from` over `length` units:
// five quads (inner face, front cap, side at w2, back cap, side at w1), the
// outer face left open.
void pipe_piece(PipeWriter* out, int32_t cell, int32_t from, int32_t length) {
    // A cell spans table entries e1 to e2. Cells outside 0..PIPE_CELLS−1 are wrapped by the
    // remainder in table_cos_entry.
    const int32_t e1 = cell * PIPE_CELL_TABLE_STEP;
    const int32_t e2 = (cell + 1) * PIPE_CELL_TABLE_STEP;
    const float s1 = table_cos_entry(e1 - COS_TABLE_QUARTER), c1 = table_cos_entry(e1);
    const float s2 = table_cos_entry(e2 - COS_TABLE_QUARTER), c2 = table_cos_entry(e2);
    const float r = out->inner_radius;
    // Corners are (radius × sin θ, radius × cos θ): the inner ones at the wall's inner radius, the
    // outer ones at 10.
    const float i1[2] = {r * s1, r * c1}, i2[2] = {r * s2, r * c2};
    const float o1[2] = {PIPE_OUTER_RADIUS * s1, PIPE_OUTER_RADIUS * c1};
    const float o2[2] = {PIPE_OUTER_RADIUS * s2, PIPE_OUTER_RADIUS * c2};
    // z grows more negative along the path. For example, from 28 with length 1 gives z0 = −2.8 and
    // z1 = −2.9.
    const float z0 = -PIPE_UNIT_DEPTH * static_cast<float>(from);
    const float z1 = -PIPE_UNIT_DEPTH * static_cast<float>(from + length);
    struct Corner {
        const float* xy;
        float z;
    };
    const Corner corners[PIPE_PIECE_VERTICES] = {
        {i1, z0}, {i2, z0}, {i2, z1}, {i1, z1},   // inner face
        {o1, z0}, {o2, z0}, {i2, z0}, {i1, z0},   // front cap
        {o2, z0}, {o2, z1}, {i2, z1}, {i2, z0},   // side at w2
        {o2, z1}, {o1, z1}, {i1, z1}, {i2, z1},   // back cap
        {o1, z1}, {o1, z0}, {i1, z0}, {i1, z1},   // side at w1
    };
    constexpr uint32_t FRONT_CAP = 1, BACK_CAP = 3;
    const uint32_t base = out->pieces * PIPE_PIECE_VERTICES;
    for (uint32_t v = 0; v < PIPE_PIECE_VERTICES; ++v) {
        put3(out->positions, base + v, corners[v].xy[0], corners[v].xy[1], corners[v].z);
        const uint32_t quad = v / PIPE_QUAD_VERTICES;
        // Caps face ±z. The other three quads share the non-unit (0.1, 0.1, 0.1), and these
        // normals are never smoothed, since pipe_update does not call mesh_compute_normals.
        if (quad == FRONT_CAP) put3(out->normals, base + v, 0.0f, 0.0f, 1.0f);
        else if (quad == BACK_CAP) put3(out->normals, base + v, 0.0f, 0.0f, -1.0f);
        else put3(out->normals, base + v, PIPE_WALL_NORMAL, PIPE_WALL_NORMAL, PIPE_WALL_NORMAL);
    }
    uint16_t* indices = out->indices + static_cast<size_t>(out->pieces) * PIPE_PIECE_INDICES;
    // base plus local numbers fit in 16 bits only because pipe_update rejects layouts above
    // MESH_MAX_VERTICES.
    for (uint32_t i = 0; i < PIPE_PIECE_INDICES; ++i) indices[i] = static_cast<uint16_t>(base + PIPE_PIECE_TRIANGLES[i]);
    ++out->pieces;
}

// The window of the path that is built: positions as fractions of the whole.
struct PipeWindow {
    float lo;
    float hi;
    float total;
};

// Both bounds are exclusive. Position 0 still counts as inside when params[0] is 0, because the
// margin lowers lo to −0.01.
bool inside(const PipeWindow& window, uint32_t position) {
    const float f = static_cast<float>(position) / window.total;
    return window.lo < f && f < window.hi;
}

// A straight run advancing the path by `advance` positions: whole when its
// end is inside the window, cut at the window's end when only its start is.
void pipe_run(PipeWriter* out, const PipeWindow& window, uint32_t* position, int32_t cell, int32_t from,
              int32_t length, uint32_t advance) {
    const uint32_t start = *position;
    const uint32_t end = start + advance;
    *position = end;
    // The piece is kept whole when its end is inside, even if its start lies before the window.
    if (inside(window, end)) {
        pipe_piece(out, cell, from, length);
        return;
    }
    const float fs = static_cast<float>(start) / window.total;
    const float fe = static_cast<float>(end) / window.total;
    // A run that starts inside but ends at or after hi is cut. For example, length 28 with fs 0.4,
    // fe 0.5 and hi 0.45 gives 28 × 0.05 / 0.1 = 14 units. The cut truncates, so it may be 0.
    if (fe >= window.hi && window.lo < fs && fs < window.hi) {
        const float cut = static_cast<float>(length) * (window.hi - fs) / (fe - fs);
        pipe_piece(out, cell, from, static_cast<int32_t>(cut));
    }
}

// params 0 and 1 are the visible window as fractions of the laid-out path, params 2 the seed and
// params 3 the wall thickness.
void pipe_update(GenmeshState* state, Mesh* mesh, const float* p) {
    PipeState* pipe = state->pipe;
    if (!pipe) return;
    const int32_t seed = truncate_int32(p[2]);
    // A new seed drops the old buffer and regenerates all forty paths. The seed set at creation
    // came from the time, so the first update normally rebuilds.
    if (seed != pipe->seed) {
        std::free(pipe->buffer);
        pipe->buffer = nullptr;
        pipe->capacity = 0;
        pipe->seed = seed;
        pipe_paths_build(pipe->paths, seed);
    }
    std::free(mesh->edge_indices);   // the triangles change on every update
    mesh->edge_indices = nullptr;
    mesh->vertex_count = 0;
    mesh->index_count = 0;
    mesh->positions = nullptr;   // the buffer may move below
    mesh->normals = nullptr;
    mesh->texcoords[0] = nullptr;
    // The mesh's arrays point into pipe->buffer, which may be freed or replaced below, so they are
    // cleared first. Any early return then leaves an empty mesh.
    mesh->indices = nullptr;

    // Every piece is counted regardless of the window, so the buffer is sized for the whole
    // layout; turned ends up as the sum of the turn magnitudes.
    uint32_t pieces = 0, turned = 0;
    for (const PipePath& path : pipe->paths) {
        const uint32_t path_total = path_pieces(path);
        pieces += path_total;
        turned += path_total - path_knot_count(path) - 1;   // one piece per turned cell
    }
    const size_t vertices = static_cast<size_t>(pieces) * PIPE_PIECE_VERTICES;
    const size_t index_total = static_cast<size_t>(pieces) * PIPE_PIECE_INDICES;
    if (vertices > MESH_MAX_VERTICES) return;   // not numberable by 16-bit indices
    const size_t bytes = vertices * COORDS * sizeof(float) * 2 + index_total * sizeof(uint16_t);
    // The buffer only grows; a smaller layout reuses it.
    if (bytes > pipe->capacity) {
        std::free(pipe->buffer);
        pipe->buffer = static_cast<uint8_t*>(std::malloc(bytes));
        pipe->capacity = pipe->buffer ? static_cast<uint32_t>(bytes) : 0;
        if (!pipe->buffer) return;
    }
    float* floats = reinterpret_cast<float*>(pipe->buffer);
    mesh->positions = floats;
    mesh->normals = floats + vertices * COORDS;
    mesh->texcoords[0] = mesh->normals;   // no coordinates: set 0 points at the normals, as for models
    mesh->texcoord_set_count = 0;
    mesh->indices = reinterpret_cast<uint16_t*>(floats + vertices * COORDS * 2);

    PipeWriter out{mesh->positions, mesh->normals, mesh->indices, 0, PIPE_OUTER_RADIUS - p[3]};
    const PipeWindow window{p[0] - PIPE_WINDOW_MARGIN, p[1] + PIPE_WINDOW_MARGIN,
                            static_cast<float>(PIPE_PATH_COUNT * PIPE_ROW_LENGTH + PIPE_TURN_ADVANCE * turned)};
    uint32_t position = 0;
    for (uint32_t row = 0; row < PIPE_PATH_COUNT; ++row) {
        const PipePath& path = pipe->paths[row];
        const int32_t row_z = static_cast<int32_t>(row * PIPE_ROW_LENGTH);
        const uint32_t knots = path_knot_count(path);
        int32_t cell = path.start;
        if (knots == 0) {
            pipe_run(&out, window, &position, cell, row_z, PIPE_ROW_LENGTH, PIPE_ROW_LENGTH);
            continue;
        }
        // The run is drawn one unit longer than it advances, so it overlaps the turn pieces at z =
        // knot.
        pipe_run(&out, window, &position, cell, row_z, path.knots[0] + 1, path.knots[0]);
        for (uint32_t k = 0; k < knots; ++k) {
            const int32_t knot = path.knots[k];
            const int32_t turn = path.turns[k];
            const int32_t direction = turn > 0 ? 1 : -1;
            // Each turned cell gets a one-unit piece at the knot's z and advances the position by
            // 4, whether or not it is drawn.
            for (int32_t t = 1; t <= (turn > 0 ? turn : -turn); ++t) {
                position += PIPE_TURN_ADVANCE;
                if (inside(window, position)) pipe_piece(&out, cell + direction * t, row_z + knot, PIPE_TURN_PIECE_LENGTH);
            }
            // The path moves past the turned cells by one more. For example, turn 8 from cell 0
            // draws cells 1 to 8, and the next run lies in cell 9, matching pipe_path_end_cell.
            cell += turn + direction;
            const bool last = k + 1 == knots;
            // The last run reaches the row's end with no extra unit; the others keep the one-unit
            // overlap.
            const int32_t advance = last ? static_cast<int32_t>(PIPE_ROW_LENGTH) - knot : path.knots[k + 1] - knot;
            pipe_run(&out, window, &position, cell, row_z + knot, last ? advance : advance + 1,
                     static_cast<uint32_t>(advance));
        }
    }
    // Counts only the pieces actually written inside the window, which may be fewer than
    // allocated.
    mesh->vertex_count = static_cast<uint16_t>(out.pieces * PIPE_PIECE_VERTICES);
    mesh->index_count = out.pieces * PIPE_PIECE_INDICES;
}

}  // namespace

// --- Public functions ---

void pipe_paths_build(PipePath paths[PIPE_PATH_COUNT], int32_t seed) {
    // Seeded even for the built-in seeds, so rand()'s state afterwards depends on the seed in
    // every case.
    std::srand(static_cast<unsigned>(seed));
    const PipePath* builtin[PIPE_BUILTIN_SEEDS] = {PIPE_PATHS_SEED1, PIPE_PATHS_SEED2, PIPE_PATHS_SEED3};
    if (seed >= 1 && seed <= PIPE_BUILTIN_SEEDS) {
        std::memcpy(paths, builtin[seed - 1], sizeof(PipePath) * PIPE_PATH_COUNT);
        return;
    }
    for (uint32_t i = 0; i < PIPE_PATH_COUNT; ++i) {
        PipePath& path = paths[i];
        std::memset(&path, 0, sizeof(path));
        // Each path starts where the previous one ended, so the rows join up.
        path.start = static_cast<uint16_t>(i == 0 ? 0 : pipe_path_end_cell(&paths[i - 1]));
        uint32_t knot = static_cast<uint32_t>(std::rand()) % PIPE_KNOT_SPAN + PIPE_KNOT_MIN;
        path.knots[path.knot_count++] = static_cast<uint16_t>(knot);
        while (path.knot_count < PIPE_MAX_KNOTS) {
            // Gaps run from 5 to 54. Knots stop at four or when one would pass PIPE_KNOT_MAX.
            knot += (static_cast<uint32_t>(std::rand()) % PIPE_KNOT_GAP_RANGE) / 2 + PIPE_KNOT_GAP_MIN;
            if (knot > PIPE_KNOT_MAX) break;
            path.knots[path.knot_count++] = static_cast<uint16_t>(knot);
        }
        for (uint32_t k = 0; k < path.knot_count; ++k) {
            const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(std::rand()) % PIPE_TURN_RANGE);
            // r − 16 spans −16 to 15 with 0 replaced by 1, so turns are never zero and 1 is twice
            // as likely as any other value.
            path.turns[k] = static_cast<int16_t>(r == PIPE_TURN_OFFSET ? 1 : r - PIPE_TURN_OFFSET);
        }
    }
}

uint32_t pipe_path_end_cell(const PipePath* path) {
    int32_t cell = path->start;
    for (uint32_t k = 0; k < path_knot_count(*path); ++k) {
        const int32_t turn = path->turns[k];
        // Each knot moves the cell by the turn's magnitude plus one, in the turn's direction.
        cell += turn > 0 ? turn + 1 : turn - 1;
    }
    const int32_t cells = PIPE_CELLS;
    // The double remainder maps negative cells into range, so −3 becomes PIPE_CELLS − 3.
    return static_cast<uint32_t>(((cell % cells) + cells) % cells);
}

void mesh_compute_normals(Mesh* mesh) {
    if (!mesh || !mesh->positions || !mesh->normals) return;
    mesh_normals_smooth(mesh->positions, mesh->normals, mesh->vertex_count, mesh->indices, mesh->index_count,
                        normal_use_counts);
}

void genmesh_create(uint8_t kind, GenmeshState* state, Mesh* mesh) {
    // Both are zeroed first, so every pointer starts null and an allocation failure leaves an
    // empty, releasable mesh.
    std::memset(state, 0, sizeof(*state));
    std::memset(mesh, 0, sizeof(*mesh));
    switch (kind) {
    case GENMESH_WATER_GRID: {
        auto* water = static_cast<WaterState*>(std::calloc(1, sizeof(WaterState)));
        if (!water) return;
        // Three distinct slot indices, with zeroed heights from calloc.
        water->older = 0;
        water->current = 1;
        water->newest = 2;
        state->water = water;
        grid_create(mesh);
        break;
    }
    case GENMESH_RIPPLE_GRID:
        state->phase = RIPPLE_NOT_UPDATED;
        grid_create(mesh);
        break;
    case GENMESH_ROSE_FAN:
        rose_create(mesh);
        break;
    case GENMESH_CONE_FAN:
        state->segment_count = CONE_NOT_BUILT;   // the first update builds the fan
        break;
    case GENMESH_CYLINDER_PIPE: {
        auto* pipe = static_cast<PipeState*>(std::calloc(1, sizeof(PipeState)));
        if (!pipe) return;
        // Seeded from the wall clock, so the layout differs from run to run until an update
        // supplies params[2]. The pipe mesh has no arrays before its first update.
        pipe->seed = static_cast<int32_t>(std::time(nullptr));
        pipe_paths_build(pipe->paths, pipe->seed);
        state->pipe = pipe;
        break;
    }
    default:
        break;   // unknown kind: stays empty and draws nothing
    }
}

// Call only after genmesh_create with the same kind; each update reads up to four params.
void genmesh_state_generate(uint8_t kind, GenmeshState* state, Mesh* mesh,
                            const float params[GENMESH_UPDATE_PARAMS]) {
    switch (kind) {
    case GENMESH_WATER_GRID: water_update(state, mesh, params[0]); break;
    case GENMESH_RIPPLE_GRID: ripple_update(state, mesh, params[0]); break;
    case GENMESH_ROSE_FAN: rose_update(mesh, params[0], params[1]); break;
    case GENMESH_CONE_FAN: cone_update(state, mesh, params[0], params[1], params[2]); break;
    case GENMESH_CYLINDER_PIPE: pipe_update(state, mesh, params); break;
    default: break;   // unknown kind: nothing to update
    }
}

void genmesh_state_release(uint8_t kind, GenmeshState* state, Mesh* mesh) {
    if (kind == GENMESH_WATER_GRID) {
        std::free(state->water);
    } else if (kind == GENMESH_CYLINDER_PIPE && state->pipe) {
        // Freed here rather than by mesh_block_release, since the pipe's mesh arrays live in this
        // buffer and its file_data stays null.
        std::free(state->pipe->buffer);   // holds the mesh's arrays
        std::free(state->pipe);
    }
    std::memset(state, 0, sizeof(*state));
    mesh_block_release(mesh);
    std::free(mesh->centroid);
    mesh->centroid = nullptr;
}
