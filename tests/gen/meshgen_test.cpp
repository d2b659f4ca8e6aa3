// Mesh generation: each kind's creation and update (water steps and
// resynchronisation, ripple skipping, cone rebuilds, pipe growth and layout),
// the pipe path tables, smooth normals, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gen/meshgen.h"
#include "gen/tables.h"
#include "tables_once.h"

namespace {

constexpr float PI = 3.14159265358979f;

// A generated mesh built directly, for updates driven by parameter values.
struct Generated {
    // The record shape the generator calls take: the kind, its state and the mesh it fills.
    uint8_t kind;
    GenmeshState state;
    Mesh mesh;
};

struct DirectGenmesh {
    Generated g{};
    // The mesh is created on construction and released on destruction. generate packs up to four
    // parameters into the update array and returns the same mesh record each time.
    explicit DirectGenmesh(uint8_t kind) {
        g.kind = kind;
        genmesh_create(kind, &g.state, &g.mesh);
    }
    ~DirectGenmesh() { genmesh_state_release(g.kind, &g.state, &g.mesh); }
    Mesh& generate(float p0, float p1 = 0.0f, float p2 = 0.0f, float p3 = 0.0f) {
        const float p[GENMESH_UPDATE_PARAMS] = {p0, p1, p2, p3};
        genmesh_state_generate(g.kind, &g.state, &g.mesh, p);
        return g.mesh;
    }
};

// Each vertex occupies three floats.
const float* position(const Mesh& mesh, uint32_t v) { return mesh.positions + v * 3; }
const float* normal(const Mesh& mesh, uint32_t v) { return mesh.normals + v * 3; }

// Checks that there are only whole triangles, that the arrays exist once anything is drawn, and
// that every index is below vertex_count.
void expect_valid_indices(const Mesh& mesh) {
    EXPECT_EQ(mesh.index_count % 3, 0u);
    if (mesh.index_count > 0) {
        ASSERT_NE(mesh.indices, nullptr);
        ASSERT_NE(mesh.positions, nullptr);
        ASSERT_NE(mesh.normals, nullptr);
        ASSERT_NE(mesh.texcoords[0], nullptr);   // the renderer always feeds set 0
    }
    for (uint32_t i = 0; i < mesh.index_count; ++i) ASSERT_LT(mesh.indices[i], mesh.vertex_count) << "index " << i;
}

// Each path has knot_count + 1 straight runs plus |turn| turn pieces per knot. For turns 8, 5 and
// -7 that is 4 + 20 = 24 pieces; each piece adds 30 indices when the pipe is fully grown.
uint32_t full_pieces(const PipePath* paths) {
    uint32_t pieces = 0;
    for (uint32_t i = 0; i < PIPE_PATH_COUNT; ++i) {
        pieces += paths[i].knot_count + 1u;
        for (uint32_t k = 0; k < paths[i].knot_count; ++k) pieces += std::abs(paths[i].turns[k]);
    }
    return pieces;
}

// --- Water grid ---

int32_t* role(WaterState* w, uint8_t r) { return w->grids[r]; }

TEST(GenmeshWater, WaterStepsAtOneAndBlendsWithTheFraction) {
    ensure_tables();
    DirectGenmesh d(GENMESH_WATER_GRID);
    WaterState* w = d.g.state.water;
    for (uint32_t v = 0; v < GRID_VERTICES; ++v) {
        // Constant grids 1, 2 and 3 make the blend easy to trace. At f = 0 the result is 0.2 *
        // (0.5 + 1) = 0.3; at f = 0.5 it is 0.2 * (0.25 + 1 + 0.75) = 0.4.
        role(w, w->older)[v] = 1;
        role(w, w->current)[v] = 2;
        role(w, w->newest)[v] = 3;
    }
    // y = 0.2 * (0.5 (1 - f) older + 0.5 current + 0.5 f newest)
    EXPECT_FLOAT_EQ(position(d.generate(0.0f), 77)[1], 0.3f);
    EXPECT_FLOAT_EQ(position(d.generate(0.5f), 77)[1], 0.4f);
    EXPECT_EQ(w->step, 0);
    // Reaching 1 runs one simulation step and rotates the grid roles.
    d.generate(1.0f);
    EXPECT_EQ(w->step, 1);
    EXPECT_EQ(role(w, w->older)[77], 2);   // older became a copy of the current grid
    Mesh& mesh = d.generate(1.5f);
    EXPECT_EQ(w->step, 1);
    for (uint32_t v = 0; v < GRID_VERTICES; ++v) {
        // At 1.5 the fraction is 0.5, which gives weights 0.25, 0.5 and 0.25.
        const double y = 0.2 * (0.25 * role(w, w->older)[v] + 0.5 * role(w, w->current)[v] +
                                0.25 * role(w, w->newest)[v]);
        ASSERT_FLOAT_EQ(position(mesh, v)[1], static_cast<float>(y)) << v;
    }
}

TEST(GenmeshWater, WaterResynchronisesOnAJumpWithoutStepping) {
    ensure_tables();
    DirectGenmesh d(GENMESH_WATER_GRID);
    WaterState* w = d.g.state.water;
    d.generate(1.0f);
    ASSERT_EQ(w->step, 1);
    // The three grids are contiguous, so one snapshot covers them all.
    std::vector<int32_t> before(&w->grids[0][0], &w->grids[0][0] + 3 * GRID_VERTICES);
    const uint8_t newest = w->newest;
    // A jump from 1 to 10 sets step to 10 without simulating. Neither the grids nor the newest
    // role change.
    d.generate(10.0f);
    EXPECT_EQ(w->step, 10);
    EXPECT_EQ(w->newest, newest);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), &w->grids[0][0]));
    d.generate(10.9f);
    EXPECT_EQ(w->step, 10);
    // 11 is exactly one step ahead, so a real step runs and the roles rotate.
    d.generate(11.0f);
    EXPECT_EQ(w->step, 11);
    EXPECT_NE(w->newest, newest);
    // Backwards by 2 or more resynchronises too; by less it only blends.
    d.generate(9.0f);
    EXPECT_EQ(w->step, 9);
    d.generate(7.5f);
    EXPECT_EQ(w->step, 9);
}

TEST(GenmeshWater, WaterStepPropagatesDampsCapsAndDrops) {
    ensure_tables();
    DirectGenmesh d(GENMESH_WATER_GRID);
    WaterState* w = d.g.state.water;
    auto cell = [](uint32_t r, uint32_t c) { return r * GRID_SIDE + c; };
    int32_t* previous = role(w, w->current);   // becomes the newest grid's input "newest"
    int32_t* latest = role(w, w->newest);      // becomes the current grid
    previous[cell(10, 10)] = 10;
    previous[cell(0, 5)] = 3;                  // row 0 is never simulated
    latest[cell(10, 11)] = -64;
    latest[cell(20, 5)] = 64;
    latest[cell(5, 1)] = -64;

    const unsigned seed = 7;
    // The four drop cells are drawn ahead of time with the same seed, then the generator is
    // reseeded. The test expects the step to draw exactly these four rand values, taken modulo
    // GRID_VERTICES, as drop positions.
    std::srand(seed);
    uint32_t drops[4];
    for (uint32_t& drop : drops) drop = static_cast<uint32_t>(std::rand()) % GRID_VERTICES;
    std::srand(seed);
    d.generate(1.0f);

    const int32_t* newest = role(w, w->newest);
    const int32_t* current = role(w, w->current);
    // After the step, the former newest grid has become the current one.
    ASSERT_EQ(current, latest);
    struct Expect {
        uint32_t r, c;
        int32_t value;
    };
    const Expect expected[] = {
        {10, 10, -40},   // (-64 >> 1) - 10 = -42, less -42 >> 5 = -2
        {10, 12, -31},   // -32, less -1
        {9, 11, -31},
        {10, 11, 0},
        {20, 6, 4},      // 32 - 1 = 31, above 4.8: cut to 4
        {5, 0, 0},       // edge columns are cleared
        {5, 2, -31},
        {0, 5, 3},       // row 0 keeps what the grid held
    };
    for (const Expect& e : expected) EXPECT_EQ(newest[cell(e.r, e.c)], e.value) << e.r << "," << e.c;

    std::vector<int32_t> want(GRID_VERTICES, 0);
    want[cell(10, 11)] = -64;
    want[cell(20, 5)] = 64;
    want[cell(5, 1)] = -64;
    const int32_t values[4] = {-6, -5, -6, -5};
    // The current grid must be the old newest grid plus four drops. A repeated cell keeps the
    // later value, as in the step.
    for (int k = 0; k < 4; ++k) want[drops[k]] = values[k];
    for (uint32_t v = 0; v < GRID_VERTICES; ++v) ASSERT_EQ(current[v], want[v]) << v;
}

// --- Ripple grid ---

TEST(GenmeshRipple, RippleSkipsPhaseChangesUnderOneHundredth) {
    ensure_tables();
    DirectGenmesh d(GENMESH_RIPPLE_GRID);
    const uint32_t centre = 15 * GRID_SIDE + 15;
    // The phase starts below zero, so the first update always runs. The centre is i = j = 0, where
    // r = 0 gives 14 * 0.1 * cos 0 = 1.4.
    Mesh& mesh = d.generate(0.0f);   // from -1: updated
    EXPECT_FLOAT_EQ(position(mesh, centre)[1], 1.4f);
    EXPECT_FLOAT_EQ(position(mesh, 0)[1], 0.0f);   // i = j = -15: beyond radius 14
    EXPECT_FLOAT_EQ(position(mesh, centre + 14)[1], 0.0f);   // r = 14

    d.generate(3.0f);
    const std::vector<float> at3(mesh.positions, mesh.positions + GRID_VERTICES * 3);
    const std::vector<float> normals3(mesh.normals, mesh.normals + GRID_VERTICES * 3);
    // 3.005 is within 0.01 of 3, so it is skipped: the phase, positions and normals all stay as
    // they were.
    d.generate(3.005f);
    EXPECT_FLOAT_EQ(d.g.state.phase, 3.0f);
    EXPECT_TRUE(std::equal(at3.begin(), at3.end(), mesh.positions));
    EXPECT_TRUE(std::equal(normals3.begin(), normals3.end(), mesh.normals));
    // 0.02 is past the threshold, so the grid updates.
    d.generate(3.02f);
    EXPECT_FLOAT_EQ(d.g.state.phase, 3.02f);
    EXPECT_FALSE(std::equal(at3.begin(), at3.end(), mesh.positions));
    // y = (14 - r) 0.1 cos(r - p0) at i = 3, j = 4 (r = 5)
    EXPECT_NEAR(position(mesh, 18 * GRID_SIDE + 19)[1], 0.9f * std::cos(5.0f - 3.02f), 2e-3f);
}

TEST(GenmeshGrid, GridsHaveTheirLayout) {
    ensure_tables();
    for (uint8_t kind : {GENMESH_WATER_GRID, GENMESH_RIPPLE_GRID}) {
        DirectGenmesh d(kind);
        const Mesh& m = d.g.mesh;
        ASSERT_EQ(m.vertex_count, GRID_VERTICES);
        ASSERT_EQ(m.index_count, GRID_TRIANGLES * 3);
        EXPECT_EQ(m.texcoord_set_count, 2);
        // Row 4, column 7: x holds the row and z holds the column. Both sets map them to 4/30 and
        // 7/30.
        const uint32_t v = 4 * GRID_SIDE + 7;
        EXPECT_FLOAT_EQ(position(m, v)[0], 4.0f);
        EXPECT_FLOAT_EQ(position(m, v)[2], 7.0f);
        for (int s = 0; s < 2; ++s) {
            EXPECT_FLOAT_EQ(m.texcoords[s][v * 2], 4.0f / 30.0f);
            EXPECT_FLOAT_EQ(m.texcoords[s][v * 2 + 1], 7.0f / 30.0f);
        }
        // First (v, v+1, v+31) per cell, then (v, v+31, v+30) in the same order.
        const uint16_t first[3] = {30, 31, 61};   // r = 1, c = 0
        const uint16_t second_half_first[3] = {0, 31, 30};
        // The expected values imply 29 cells per row: triangle 29 is row 1, column 0 with v = 30,
        // and the second half starts at triangle 841 = 29 * 29.
        EXPECT_TRUE(std::equal(first, first + 3, m.indices + 29 * 3));
        EXPECT_TRUE(std::equal(second_half_first, second_half_first + 3, m.indices + 841 * 3));
    }
}

// --- Rose fan ---

TEST(GenmeshRose, RoseFollowsTheCurve) {
    ensure_tables();
    DirectGenmesh d(GENMESH_ROSE_FAN);
    const Mesh& m = d.g.mesh;
    ASSERT_EQ(m.vertex_count, ROSE_VERTICES);
    ASSERT_EQ(m.index_count, ROSE_TRIANGLES * 3);
    EXPECT_EQ(m.indices[0], 0);
    EXPECT_EQ(m.indices[1], 1);
    EXPECT_EQ(m.indices[2], 2);
    // The last triangle (0, 255, 1) closes the fan back on vertex 1.
    EXPECT_EQ(m.indices[254 * 3 + 1], 255);
    EXPECT_EQ(m.indices[254 * 3 + 2], 1);   // closes back on vertex 1

    d.generate(0.0f, 0.5f);   // c = 1, e = cos(pi/2) = 0
    EXPECT_NEAR(position(m, 10)[0], 11.5f, 1e-5f);
    EXPECT_NEAR(position(m, 10)[1], 0.0f, 1e-5f);
    d.generate(PI / 2, 0.5f);   // i = 1: c = 0, e = -1
    EXPECT_NEAR(position(m, 1)[0], 0.0f, 1e-3f);
    EXPECT_NEAR(position(m, 1)[1], -0.5f, 1e-3f);
    // The centre vertex stays at the origin whatever the parameters.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(position(m, 0)[k], 0.0f);
}

// --- Cone fan ---

TEST(GenmeshCone, SegmentCountFromP0) {
    ensure_tables();
    struct Case {
        float p0;
        uint32_t segments;
    };
    // p0 is floored and kept between 3 and 65534. Values below 3, including NaN, give 3 segments.
    // With 65534 segments the last vertex, 65534, still fits a 16-bit index.
    const Case cases[] = {{2.5f, 3}, {3.0f, 3}, {3.9f, 3}, {7.9f, 7}, {-40.0f, 3}, {NAN, 3}, {1e9f, 65534}};
    for (const Case& c : cases) {
        DirectGenmesh d(GENMESH_CONE_FAN);
        // The cone has no geometry until the first update.
        EXPECT_EQ(d.g.mesh.vertex_count, 0);   // empty until the first update
        const Mesh& m = d.generate(c.p0, 1.0f, 0.5f);
        ASSERT_EQ(m.vertex_count, c.segments + 1) << c.p0;
        ASSERT_EQ(m.index_count, c.segments * 3) << c.p0;
        EXPECT_EQ(m.texcoord_set_count, 1);
        // The last triangle (0, segments, 1) closes the fan.
        const uint16_t* last = m.indices + (c.segments - 1) * 3;
        EXPECT_EQ(last[0], 0);
        EXPECT_EQ(last[1], c.segments);
        EXPECT_EQ(last[2], 1);
        expect_valid_indices(m);
    }
}

TEST(GenmeshCone, RebuildsOnlyWhenTheCountChanges) {
    ensure_tables();
    DirectGenmesh d(GENMESH_CONE_FAN);
    Mesh& m = d.generate(7.9f, 1.0f, 0.5f);
    // The renderer's wireframe cache goes with a rebuild and stays otherwise.
    m.edge_indices = static_cast<uint16_t*>(std::calloc(m.index_count * 2, sizeof(uint16_t)));
    uint16_t* edges = m.edge_indices;
    const float* positions = m.positions;
    // 7.2 floors to 7, the same count as 7.9, so the arrays and the cache are kept even though p1
    // changed.
    d.generate(7.2f, 2.0f, 0.5f);
    EXPECT_EQ(d.g.state.segment_count, 7);
    EXPECT_EQ(m.edge_indices, edges);
    EXPECT_EQ(m.positions, positions);
    // 8 changes the count: the cache is freed and nulled, and 9 vertices are made.
    d.generate(8.0f, 2.0f, 0.5f);
    EXPECT_EQ(d.g.state.segment_count, 8);
    EXPECT_EQ(m.edge_indices, nullptr);
    EXPECT_EQ(m.vertex_count, 9);
}

TEST(GenmeshCone, ShapeAndTextureCoordinates) {
    ensure_tables();
    DirectGenmesh d(GENMESH_CONE_FAN);
    // With four segments, rim vertex k sits at w = k * pi / 2. x = R cos w and z = R sin w, and
    // the texture coordinate is 0.5 + 0.5 times each.
    const Mesh& m = d.generate(4.0f, 2.0f, PI / 6);   // R = 1, H = sqrt(3)
    EXPECT_FLOAT_EQ(m.texcoords[0][0], 0.5f);
    EXPECT_FLOAT_EQ(m.texcoords[0][1], 0.5f);
    const float* v1 = position(m, 1);   // w = pi/2
    EXPECT_NEAR(v1[0], 0.0f, 1e-5f);
    EXPECT_NEAR(v1[1], -std::sqrt(3.0f), 1e-5f);
    EXPECT_NEAR(v1[2], 1.0f, 1e-5f);
    EXPECT_NEAR(m.texcoords[0][2], 0.5f, 1e-5f);
    EXPECT_NEAR(m.texcoords[0][3], 1.0f, 1e-5f);
    const float* v4 = position(m, 4);   // w = 2 pi
    EXPECT_NEAR(v4[0], 1.0f, 1e-5f);
    EXPECT_NEAR(v4[2], 0.0f, 1e-5f);
    // The apex normal averages the four sides: straight along the axis.
    EXPECT_NEAR(normal(m, 0)[0], 0.0f, 1e-5f);
    EXPECT_NEAR(normal(m, 0)[2], 0.0f, 1e-5f);
    EXPECT_NE(normal(m, 0)[1], 0.0f);
}

// --- Cylinder pipe ---

// A pipe whose paths are set by the test; p2 = 77 keeps them.
struct TestPipe : DirectGenmesh {
    static constexpr float SEED = 77.0f;
    TestPipe() : DirectGenmesh(GENMESH_CYLINDER_PIPE) {
        // The paths are zeroed and the seed is stored as 77. Generating with p2 = 77 then sees no
        // seed change, so the zeroed paths are not rebuilt.
        std::memset(g.state.pipe->paths, 0, sizeof(g.state.pipe->paths));
        g.state.pipe->seed = static_cast<int32_t>(SEED);
    }
    Mesh& grow(float lo, float hi, float thickness = 1.0f) { return generate(lo, hi, SEED, thickness); }
};

// z range of one 20-vertex piece: its z0 and z1.
std::pair<float, float> piece_z(const Mesh& m, uint32_t piece) {
    // z is read at vertex 0 and vertex 2 of a piece's 20 vertices.
    return {position(m, piece * 20)[2], position(m, piece * 20 + 2)[2]};
}

TEST(GenmeshPipe, StraightRowsGrowWithTheWindowAndCutTheLastRun) {
    ensure_tables();
    TestPipe pipe;   // 40 rows without knots: one piece each, total 4000
    Mesh& full = pipe.grow(0.0f, 1.0f);
    // Forty pieces, each of 20 vertices and 30 indices.
    EXPECT_EQ(full.vertex_count, 40 * 20);
    EXPECT_EQ(full.index_count, 40u * 30);
    Mesh& half = pipe.grow(0.0f, 0.5f);
    ASSERT_EQ(half.vertex_count, 21 * 20);   // rows 0..19 whole, row 20 cut
    const auto [z0, z1] = piece_z(half, 20);
    EXPECT_FLOAT_EQ(z0, -200.0f);
    EXPECT_NEAR(z1, -204.0f, 0.15f);   // 100 * (0.51 - 0.5) / 0.025 = 40 units
    Mesh& late = pipe.grow(0.5f, 1.0f);   // ends after 0.49 of the length
    ASSERT_EQ(late.vertex_count, 21 * 20);
    EXPECT_FLOAT_EQ(piece_z(late, 0).first, -190.0f);
}

TEST(GenmeshPipe, TurnsStepThroughCellsAndTheRunContinuesBeyond) {
    ensure_tables();
    TestPipe pipe;
    PipePath& path = pipe.g.state.pipe->paths[0];
    path.start = 16;   // the cell at w = pi/2: sin 1, cos 0
    path.knot_count = 1;
    path.knots[0] = 50;
    path.turns[0] = 2;
    // A turn of 2 adds two turn pieces and one further run, so path 0 has 4 pieces and the other
    // 39 paths have one each. The outer radius is 10.
    Mesh& m = pipe.grow(0.0f, 1.0f, 2.0f);   // inner radius 8
    ASSERT_EQ(m.vertex_count, (4 + 39) * 20);
    expect_valid_indices(m);
    // Run 0: cell 16 over z 0..51 units.
    EXPECT_NEAR(position(m, 0)[0], 8.0f, 1e-4f);   // I1 = (R sin w1, R cos w1)
    EXPECT_NEAR(position(m, 0)[1], 0.0f, 1e-4f);
    // 51 units of length give z = -5.1, so z is the length divided by -10.
    EXPECT_FLOAT_EQ(piece_z(m, 0).second, -5.1f);
    // Turn pieces in cells 17 and 18 at z 50, length 1; then cell 19 from z 50 for 50.
    const float w17 = 17 * 2 * PI / 64, w19 = 19 * 2 * PI / 64;
    EXPECT_NEAR(position(m, 20)[0], 8.0f * std::sin(w17), 1e-4f);
    EXPECT_FLOAT_EQ(piece_z(m, 1).first, -5.0f);
    EXPECT_FLOAT_EQ(piece_z(m, 1).second, -5.1f);
    EXPECT_NEAR(position(m, 60 + 4)[0], 10.0f * std::sin(w19), 1e-4f);   // O1 of the front cap
    EXPECT_FLOAT_EQ(piece_z(m, 3).second, -10.0f);
    // Normals: caps along z, the other quads (0.1, 0.1, 0.1); the first triangle.
    EXPECT_FLOAT_EQ(normal(m, 4)[2], 1.0f);
    EXPECT_FLOAT_EQ(normal(m, 12)[2], -1.0f);
    EXPECT_FLOAT_EQ(normal(m, 8)[0], 0.1f);
    EXPECT_EQ(m.indices[0], 5);
    EXPECT_EQ(m.indices[30], 25);
}

TEST(GenmeshPipe, BuiltInSeedsGrowAboutHalfAtHalfAndReuseTheBuffer) {
    ensure_tables();
    for (int seed = 1; seed <= 3; ++seed) {
        DirectGenmesh d(GENMESH_CYLINDER_PIPE);
        const float s = static_cast<float>(seed);
        const Mesh& full = d.generate(0.0f, 1.0f, s, 1.0f);
        // A full window draws every piece. Each smaller window that follows must draw more than
        // the last one.
        EXPECT_EQ(full.index_count, full_pieces(d.g.state.pipe->paths) * 30) << seed;
        expect_valid_indices(full);
        const uint32_t all = full.index_count;
        const uint8_t* buffer = d.g.state.pipe->buffer;
        const uint32_t capacity = d.g.state.pipe->capacity;
        uint32_t previous = 0;
        for (float hi : {0.1f, 0.25f, 0.5f, 0.75f, 0.99f}) {
            const Mesh& part = d.generate(0.0f, hi, s, 1.0f);
            EXPECT_GT(part.index_count, previous) << seed << " " << hi;
            previous = part.index_count;
            expect_valid_indices(part);
        }
        const double half = static_cast<double>(d.generate(0.0f, 0.5f, s, 1.0f).index_count) / all;
        EXPECT_GT(half, 0.35) << seed;
        EXPECT_LT(half, 0.65) << seed;
        // Shrinking the window reuses the same buffer with the same capacity.
        EXPECT_EQ(d.g.state.pipe->buffer, buffer);
        EXPECT_EQ(d.g.state.pipe->capacity, capacity);
    }
}

TEST(GenmeshPipe, ASeedChangeRebuildsThePathsAndDropsTheWireframeCache) {
    ensure_tables();
    DirectGenmesh d(GENMESH_CYLINDER_PIPE);
    Mesh& m = d.generate(0.0f, 1.0f, 1.0f, 1.0f);
    m.edge_indices = static_cast<uint16_t*>(std::calloc(m.index_count * 2, sizeof(uint16_t)));
    // A new seed rebuilds the paths and must drop the wireframe cache. Path 1's first knot, 58,
    // matches the built-in table for seed 2.
    d.generate(0.0f, 1.0f, 2.0f, 1.0f);
    EXPECT_EQ(m.edge_indices, nullptr);
    EXPECT_EQ(d.g.state.pipe->seed, 2);
    EXPECT_EQ(d.g.state.pipe->paths[1].knots[0], 58);
    expect_valid_indices(m);
    d.generate(0.0f, 1.0f, 123456.0f, 1.0f);   // drawn paths
    EXPECT_EQ(m.index_count, full_pieces(d.g.state.pipe->paths) * 30);
    expect_valid_indices(m);
}

// --- Path tables ---

void expect_valid_paths(const PipePath* paths, const std::string& what) {
    EXPECT_EQ(paths[0].start, 0) << what;
    for (uint32_t i = 0; i < PIPE_PATH_COUNT; ++i) {
        const PipePath& path = paths[i];
        if (i > 0) {
            // The paths chain together: each one starts in the cell where the previous one ended.
            EXPECT_EQ(path.start, pipe_path_end_cell(&paths[i - 1])) << what << " path " << i;
        }
        EXPECT_LT(path.start, PIPE_CELLS) << what << " path " << i;
        ASSERT_LE(path.knot_count, PIPE_MAX_KNOTS) << what << " path " << i;
        for (uint32_t k = 0; k < path.knot_count; ++k) {
            EXPECT_GE(path.knots[k], PIPE_KNOT_MIN) << what << " path " << i;
            EXPECT_LE(path.knots[k], PIPE_KNOT_MAX) << what << " path " << i;
            if (k > 0) {
                // Knots are at least 5 apart.
                EXPECT_GE(path.knots[k], path.knots[k - 1] + 5) << what << " path " << i;
            }
            EXPECT_NE(path.turns[k], 0) << what << " path " << i;
            EXPECT_GE(path.turns[k], -16) << what << " path " << i;
            EXPECT_LE(path.turns[k], 15) << what << " path " << i;
        }
    }
}

TEST(GenmeshPaths, BuiltInTablesStartWithTheirKnownRecordsAndAreValid) {
    struct First {
        uint16_t start;
        uint8_t knots;
        uint16_t knot[4];
        int16_t turn[4];
    };
    // The first three records of each built-in seed's table.
    const First firsts[3][3] = {
        {{0, 3, {28, 72, 86}, {8, 5, -7}}, {7, 2, {66, 74}, {-5, 7}}, {9, 2, {59, 86}, {-3, -3}}},
        {{0, 1, {86}, {2}}, {3, 1, {58}, {8}}, {12, 2, {71, 96}, {9, -15}}},
        {{0, 4, {16, 36, 67, 89}, {11, 9, -6, -8}}, {6, 1, {65}, {-5}}, {0, 2, {26, 58}, {-14, 6}}},
    };
    for (int seed = 1; seed <= 3; ++seed) {
        PipePath paths[PIPE_PATH_COUNT];
        pipe_paths_build(paths, seed);
        for (int i = 0; i < 3; ++i) {
            const First& f = firsts[seed - 1][i];
            EXPECT_EQ(paths[i].start, f.start);
            ASSERT_EQ(paths[i].knot_count, f.knots);
            for (int k = 0; k < f.knots; ++k) {
                EXPECT_EQ(paths[i].knots[k], f.knot[k]) << seed << " " << i;
                EXPECT_EQ(paths[i].turns[k], f.turn[k]) << seed << " " << i;
            }
        }
        expect_valid_paths(paths, "seed " + std::to_string(seed));
    }
}

TEST(GenmeshPaths, DrawnPathsAreValidAndRepeatForASeed) {
    for (int32_t seed : {0, 4, 99, -7, 1700000000}) {
        PipePath a[PIPE_PATH_COUNT], b[PIPE_PATH_COUNT];
        pipe_paths_build(a, seed);
        // An unrelated rand() call between the two builds shows that the result depends only on
        // the seed.
        std::rand();
        pipe_paths_build(b, seed);
        expect_valid_paths(a, "seed " + std::to_string(seed));
        EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0) << seed;
        for (const PipePath& path : a) EXPECT_GE(path.knot_count, 1);   // knot 0 always fits
    }
}

TEST(GenmeshPaths, EndCellWrapsAroundTheCylinder) {
    PipePath path{};
    path.start = 60;
    path.knot_count = 2;
    // A turn t moves |t| + 1 cells in its sign's direction: 60 + 6 - 2 = 64 wraps to 0.
    path.turns[0] = 5;    // +6
    path.turns[1] = -1;   // -2
    EXPECT_EQ(pipe_path_end_cell(&path), 0u);
    path.start = 1;
    // 1 - 4 - 2 = -5 wraps to 59.
    path.turns[0] = -3;   // -4
    EXPECT_EQ(pipe_path_end_cell(&path), 59u);
}

// --- Normals ---

struct SmallMesh {
    std::vector<float> positions, normals;
    std::vector<uint16_t> indices;
    Mesh mesh{};
    SmallMesh(std::vector<float> p, std::vector<uint16_t> i) : positions(std::move(p)), indices(std::move(i)) {
        // The 99s show that every normal is overwritten; unused vertex 4 ends at zero.
        normals.assign(positions.size(), 99.0f);
        mesh.vertex_count = static_cast<uint16_t>(positions.size() / 3);
        mesh.index_count = static_cast<uint32_t>(indices.size());
        mesh.positions = positions.data();
        mesh.normals = normals.data();
        mesh.indices = indices.data();
    }
    const float* n(uint32_t v) const { return normals.data() + v * 3; }
};

void expect_vec(const float* v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-6f);
    EXPECT_NEAR(v[1], y, 1e-6f);
    EXPECT_NEAR(v[2], z, 1e-6f);
}

TEST(GenmeshNormals, KnownMeshes) {
    // Two triangles folded along the edge (0,0,0)-(0,0,1): one in the y = 0
    // plane, one in the x = 0 plane; vertex 4 is unused.
    SmallMesh fold({0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 5, 5, 5}, {0, 1, 2, 0, 2, 3});
    mesh_compute_normals(&fold.mesh);
    // (C - A) x (A - B) with A = p[i1], B = p[i2], C = p[i0].
    expect_vec(fold.n(1), 0, -1, 0);
    expect_vec(fold.n(3), -1, 0, 0);
    expect_vec(fold.n(0), -0.5f, -0.5f, 0);   // mean of the two, not normalised again
    expect_vec(fold.n(2), -0.5f, -0.5f, 0);
    expect_vec(fold.n(4), 0, 0, 0);
}

TEST(GenmeshNormals, TinyTrianglesAreAddedUnscaledAndBadIndicesSkipped) {
    // The second triangle names vertex 7 of 3 and is skipped. The first triangle's cross product
    // has length 1e-4.
    SmallMesh tiny({0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f}, {0, 1, 2, 0, 1, 7});
    mesh_compute_normals(&tiny.mesh);
    expect_vec(tiny.n(0), 0, -1e-4f, 0);   // length 1e-4 < 0.001: not divided
    expect_vec(tiny.n(2), 0, -1e-4f, 0);
}

// --- Every kind ---

TEST(GenmeshKinds, EveryKindGivesValidIndicesAndReleasesCleanly) {
    ensure_tables();
    struct Case {
        uint8_t kind;
        float p[4];
    };
    const Case cases[] = {
        {GENMESH_WATER_GRID, {3.0f}}, {GENMESH_RIPPLE_GRID, {1.0f}},       {GENMESH_ROSE_FAN, {0.3f, 2.0f}},
        {GENMESH_CONE_FAN, {12.0f, 1.0f, 0.7f}},                           {GENMESH_CYLINDER_PIPE, {0.2f, 0.8f, 3.0f, 2.0f}},
        {GENMESH_CYLINDER_PIPE, {0.0f, 1.0f, 42.0f, 2.0f}},                {7, {1.0f}},
    };
    for (const Case& c : cases) {
        DirectGenmesh d(c.kind);
        for (int frame = 0; frame < 3; ++frame) {
            genmesh_state_generate(d.g.kind, &d.g.state, &d.g.mesh, c.p);
            expect_valid_indices(d.g.mesh);
        }
        if (c.kind < GENMESH_KIND_COUNT) {
            EXPECT_GT(d.g.mesh.index_count, 0u) << int(c.kind);
        }
        genmesh_state_release(d.g.kind, &d.g.state, &d.g.mesh);
        // Release empties the mesh record.
        EXPECT_EQ(d.g.mesh.vertex_count, 0);
        EXPECT_EQ(d.g.mesh.positions, nullptr);
    }
    Generated zeroed{};
    // A zeroed record with kind 0, and then with the pipe kind and no pipe state, must release
    // without fault.
    genmesh_state_release(zeroed.kind, &zeroed.state, &zeroed.mesh);   // a zeroed record releases safely
    zeroed.kind = GENMESH_CYLINDER_PIPE;
    genmesh_state_release(zeroed.kind, &zeroed.state, &zeroed.mesh);
}

}  // namespace
