// Mesh generation: the meshes the player computes and animates itself — a
// water surface with falling drops, a radial ripple, a rose-curve fan, a cone
// and a pipe that grows around a cylinder — plus the smooth vertex-normal
// routine they all use. Each kind fills an ordinary Mesh, so the renderer
// draws it like any model (always from client arrays: the arrays change every
// frame, so no buffer objects are made for them). Parameters arrive as
// numbers; demo/genmesh evaluates them.
// Depends on: gen/mesh.h (Mesh), gen/tables.h (cos_table, built by
// tables_init before any update).
#pragma once
#include <cstdint>

#include "gen/mesh.h"

constexpr uint32_t GENMESH_UPDATE_PARAMS = 4;   // at most p0..p3 are read by an update

enum GenmeshKind : uint8_t {
    GENMESH_WATER_GRID = 0,      // p0 simulation clock
    GENMESH_RIPPLE_GRID = 1,     // p0 phase
    GENMESH_ROSE_FAN = 2,        // p0 angular rate, p1 radius offset
    GENMESH_CONE_FAN = 3,        // p0 segment count, p1 slant length, p2 half-angle (radians)
    GENMESH_CYLINDER_PIPE = 4,   // p0 window start, p1 window end, p2 path seed, p3 wall thickness
    GENMESH_KIND_COUNT = 5,      // kinds from here on keep an empty mesh
};

// Water and ripple grids: GRID_SIDE x GRID_SIDE vertices, two triangles per cell.
constexpr uint32_t GRID_SIDE = 30;
constexpr uint32_t GRID_VERTICES = GRID_SIDE * GRID_SIDE;
constexpr uint32_t GRID_TRIANGLES = 2 * (GRID_SIDE - 1) * (GRID_SIDE - 1);   // 1682
constexpr uint32_t GRID_TEXCOORD_SETS = 2;

constexpr uint32_t ROSE_VERTICES = 256;
constexpr uint32_t ROSE_TRIANGLES = ROSE_VERTICES - 1;

constexpr int32_t CONE_MIN_SEGMENTS = 3;
// A cone's n + 1 vertices must be numbered by 16-bit indices.
constexpr int32_t CONE_MAX_SEGMENTS = MESH_MAX_VERTICES - 1;
constexpr int32_t CONE_NOT_BUILT = -1;      // segment count before the first update
constexpr float RIPPLE_NOT_UPDATED = -1.0f;  // phase before the first update

constexpr uint32_t PIPE_PATH_COUNT = 40;     // one path per row
constexpr uint32_t PIPE_MAX_KNOTS = 4;
constexpr uint32_t PIPE_CELLS = 64;          // cells around the cylinder
constexpr uint32_t PIPE_ROW_LENGTH = 100;    // units per row
constexpr uint32_t PIPE_KNOT_MIN = 1;
constexpr uint32_t PIPE_KNOT_MAX = 98;
constexpr uint32_t PIPE_PIECE_VERTICES = 20;
constexpr uint32_t PIPE_PIECE_INDICES = 30;
constexpr int32_t PIPE_BUILTIN_SEEDS = 3;    // seeds 1..3 use fixed path tables

// One row of the pipe: straight runs joined by turns into neighbouring cells.
struct PipePath {
    uint16_t start;               // cell 0..63
    uint8_t knot_count;           // 0..4
    uint16_t knots[PIPE_MAX_KNOTS];  // positions 1..98 along the row, increasing
    int16_t turns[PIPE_MAX_KNOTS];   // cells turned at each knot; never 0
};

// Kind 0: three height grids whose roles (older, current, newest) rotate
// instead of copying, and the simulation step number.
constexpr uint32_t WATER_GRIDS = 3;
struct WaterState {
    int32_t grids[WATER_GRIDS][GRID_VERTICES];
    int32_t step;
    uint8_t older;     // index into grids of each role
    uint8_t current;
    uint8_t newest;
};

// Kind 4: the paths of the current seed and the one buffer that holds the
// mesh's positions, normals and indices, reused until it must grow.
struct PipeState {
    PipePath paths[PIPE_PATH_COUNT];
    int32_t seed;
    uint8_t* buffer;     // malloc'd; positions and normals (12 bytes each per vertex), indices
    uint32_t capacity;   // bytes
};

// Generator state by kind; the two large ones are owned heap blocks.
union GenmeshState {
    WaterState* water;       // kind 0
    float phase;             // kind 1: phase of the last update
    int32_t segment_count;   // kind 3: segment count of the built mesh
    PipeState* pipe;         // kind 4
};

// Builds the state and the initial mesh of a kind into zeroed records. Kinds
// outside 0..4 leave an empty mesh (no vertices, no indices).
void genmesh_create(uint8_t kind, GenmeshState* state, Mesh* mesh);

// Regenerates the mesh of a kind in place from its parameter values
// (params[0..3], used as the kind needs). Unknown kinds are left as they are.
void genmesh_state_generate(uint8_t kind, GenmeshState* state, Mesh* mesh,
                            const float params[GENMESH_UPDATE_PARAMS]);

// Recomputes the normals from positions and triangle indices: each triangle's
// unit normal is added to its three vertices and vertices shared by several
// triangles get the mean (not normalised again). Triangles with an index that
// names no vertex are skipped.
void mesh_compute_normals(Mesh* mesh);

// Fills the 40 paths of a pipe for `seed`: the fixed tables for seeds 1..3,
// otherwise paths drawn from the C library generator seeded with `seed`.
void pipe_paths_build(PipePath paths[PIPE_PATH_COUNT], int32_t seed);

// The cell a path ends in (its start moved by each turn), 0..63.
uint32_t pipe_path_end_cell(const PipePath* path);

// Frees the state and every array the kind allocated. Safe on a zeroed or
// half-built record; leaves the mesh empty.
void genmesh_state_release(uint8_t kind, GenmeshState* state, Mesh* mesh);
