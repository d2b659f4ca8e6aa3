// Tests of the manipulators and their helpers without GL: instance counts,
// order and placement of grid, array and scatter; the cap on huge counts;
// wave displacement and smoothed normals in the deformed arrays; the cached
// centroid; unknown kinds; the wireframe line list; the object time.
// Depends on: render/manipulators.h, render/scene_draw.h (line_indices_build,
// object_time), render/transforms.h (tables, scratch matrix).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <vector>

#include "render/manipulators.h"
#include "render/scene_draw.h"
#include "render/transforms.h"
#include "gen/tables.h"

namespace {

// Tolerance for values that pass through trigonometry or averaging.
constexpr float EPS = 1e-4f;
constexpr float PI = 3.14159265f;

// The eight corners of the unit cube.
const float CUBE[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
// A unit square in the z = 0 plane, two counter-clockwise triangles.
const float SQUARE[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const uint16_t SQUARE_INDICES[] = {0, 1, 2, 0, 2, 3};

// Mesh holds non-const pointers, so the constant tables are cast; the wave test checks that the
// positions stay unchanged.
Mesh mesh_of(const float* positions, uint16_t vertices, const uint16_t* indices = nullptr, uint32_t index_count = 0) {
    Mesh mesh{};
    mesh.positions = const_cast<float*>(positions);
    mesh.vertex_count = vertices;
    mesh.indices = const_cast<uint16_t*>(indices);
    mesh.index_count = index_count;
    return mesh;
}

// Every instance gets rotation (10, 20, 30) and scale (1, 2, 3), so the expectations can separate
// the manipulators' offsets from the base values.
ObjectInstance instance_at(float x, float y, float z) {
    return {{x, y, z}, {10, 20, 30}, {1, 2, 3}};
}

// list is the working instance list and spare is the second buffer manipulator_apply receives; p
// starts zeroed, and params() overwrites only its leading entries, so entries set earlier in a
// test keep their values.
class ManipulatorTest : public ::testing::Test {
protected:
    InstanceList list{};
    InstanceList spare{};
    float p[MANIPULATOR_PARAM_COUNT] = {};

    // tables_init builds the tables the wave manipulator reads (see the huge-parameter test); they
    // are freed once, after the last test.
    static void SetUpTestSuite() {
        transforms_reset();
        tables_init();
    }
    static void TearDownTestSuite() { tables_free(); }

    // Clearing first stops deform_buffers.active or an earlier displacement from leaking into this
    // test.
    void SetUp() override { deform_buffers_clear(); }
    void TearDown() override {
        // Puts back the default cap that AFrameCapKeepsTheFirstInstancesOfAChain lowers.
        manipulators_instance_cap_set(INSTANCE_LIST_MAX);
        instance_list_release(&list);
        instance_list_release(&spare);
        deform_buffers_clear();
    }

    // Reserves room and copies the instances in order; count is reset so a list left by an earlier
    // apply is replaced, not appended to.
    void start(std::initializer_list<ObjectInstance> instances) {
        ASSERT_TRUE(instance_list_reserve(&list, static_cast<uint32_t>(instances.size())));
        list.count = 0;
        for (const ObjectInstance& i : instances) list.instances[list.count++] = i;
    }
    // mesh is the drawn mesh that wave and centroid read; manipulator_mesh is the mesh whose
    // vertices scatter places instances on.
    void apply(uint8_t kind, Mesh* mesh = nullptr, const Mesh* manipulator_mesh = nullptr) {
        manipulator_apply(&list, &spare, kind, p, mesh, false, manipulator_mesh);
    }
    void params(std::initializer_list<float> values) {
        uint32_t i = 0;
        for (float v : values) p[i++] = v;
    }
};

TEST(ManipulatorParams, CountPerKind) {
    // Kinds 5 and 255 are unknown and report 0 parameters.
    EXPECT_EQ(manipulator_param_count(MANIP_GRID), 12u);
    EXPECT_EQ(manipulator_param_count(MANIP_ARRAY), 10u);
    EXPECT_EQ(manipulator_param_count(MANIP_WAVE), 3u);
    EXPECT_EQ(manipulator_param_count(MANIP_SCATTER), 12u);
    EXPECT_EQ(manipulator_param_count(MANIP_CENTROID), 1u);
    EXPECT_EQ(manipulator_param_count(5), 0u);
    EXPECT_EQ(manipulator_param_count(255), 0u);
}

TEST_F(ManipulatorTest, GridTwoByOneByThreeGivesSixInOrder) {
    // Layout: counts (2, 1, 3), translation steps (1, 2, 3), rotation steps (10, 20, 30), scale
    // steps (0.5, 0.25, 0.125). Output index i * 3 + k, so k runs fastest; index 4 is i = 1, k =
    // 1: translation (101, 200, 303), rotation (20, 20, 60), scale (1.5, 2, 3.125).
    params({2, 1, 3, 1, 2, 3, 10, 20, 30, 0.5f, 0.25f, 0.125f});
    start({instance_at(100, 200, 300)});
    apply(MANIP_GRID);
    ASSERT_EQ(list.count, 6u);
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t k = 0; k < 3; ++k) {
            const ObjectInstance& got = list.instances[i * 3 + k];
            EXPECT_FLOAT_EQ(got.translation[0], 100 + 1.0f * i);
            EXPECT_FLOAT_EQ(got.translation[1], 200);
            EXPECT_FLOAT_EQ(got.translation[2], 300 + 3.0f * k);
            EXPECT_FLOAT_EQ(got.rotation[0], 10 + 10.0f * i);
            EXPECT_FLOAT_EQ(got.rotation[1], 20);
            EXPECT_FLOAT_EQ(got.rotation[2], 30 + 30.0f * k);
            EXPECT_FLOAT_EQ(got.scale[0], 1 + 0.5f * i);
            EXPECT_FLOAT_EQ(got.scale[1], 2);
            EXPECT_FLOAT_EQ(got.scale[2], 3 + 0.125f * k);
        }
}

TEST_F(ManipulatorTest, GridOrdersByInputInstanceFirst) {
    // Only the x translation step is 1; every other step is zero, so x alone tells the order: both
    // copies of the first input come before those of the second.
    params({2, 1, 1, 1});
    start({instance_at(0, 0, 0), instance_at(50, 0, 0)});
    apply(MANIP_GRID);
    ASSERT_EQ(list.count, 4u);
    const float want[] = {0, 1, 50, 51};
    for (uint32_t n = 0; n < 4; ++n) EXPECT_FLOAT_EQ(list.instances[n].translation[0], want[n]);
}

TEST_F(ManipulatorTest, GridWithZeroNegativeOrNanCountIsEmpty) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.9 yields no instances, so a count under 1 is empty; a NaN count, or a negative count
    // paired with a huge one, also gives nothing.
    const float counts[][3] = {{-1, 1, 1}, {2, -3, 1}, {2, 1, 0}, {0.9f, 5, 5}, {nan, 1, 1}, {-1e30f, 1e30f, 1}};
    for (const auto& c : counts) {
        params({c[0], c[1], c[2]});
        start({instance_at(0, 0, 0)});
        apply(MANIP_GRID);
        EXPECT_EQ(list.count, 0u) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST_F(ManipulatorTest, ArrayStepsEveryValueByIndex) {
    // Layout: count, then translation, rotation and scale steps, each multiplied by the copy
    // index; copy 2 has translation x 2, rotation x 10 + 8 = 18 and scale x 1 + 14 = 15.
    params({3, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    start({instance_at(0, 0, 0)});
    apply(MANIP_ARRAY);
    ASSERT_EQ(list.count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const ObjectInstance& got = list.instances[i];
        const float t = static_cast<float>(i);
        EXPECT_FLOAT_EQ(got.translation[0], 1 * t);
        EXPECT_FLOAT_EQ(got.translation[2], 3 * t);
        EXPECT_FLOAT_EQ(got.rotation[0], 10 + 4 * t);
        EXPECT_FLOAT_EQ(got.rotation[2], 30 + 6 * t);
        EXPECT_FLOAT_EQ(got.scale[0], 1 + 7 * t);
        EXPECT_FLOAT_EQ(got.scale[2], 3 + 9 * t);
    }
}

TEST_F(ManipulatorTest, ArrayWithZeroOrNegativeCountIsEmpty) {
    // 0.5 behaves like 0: no copies.
    for (const float n : {0.0f, -2.0f, 0.5f}) {
        params({n, 1});
        start({instance_at(0, 0, 0)});
        apply(MANIP_ARRAY);
        EXPECT_EQ(list.count, 0u) << n;
    }
}

TEST_F(ManipulatorTest, AbsurdCountsAreCappedInOrder) {
    // 1e9 cubed is far past the limit; the first INSTANCE_LIST_MAX instances in output order are
    // kept, and with step 1 copy 5 has z = 5.
    params({1e9f, 1e9f, 1e9f, 1, 1, 1});
    start({instance_at(0, 0, 0)});
    apply(MANIP_GRID);
    ASSERT_EQ(list.count, INSTANCE_LIST_MAX);
    // The kept instances are the first ones: i = 0, j = 0, k counting up.
    EXPECT_FLOAT_EQ(list.instances[5].translation[2], 5.0f);
    EXPECT_FLOAT_EQ(list.instances[5].translation[0], 0.0f);

    // 3e9 copies of each of two inputs, which also hits the limit.
    params({3e9f, 1});
    start({instance_at(0, 0, 0), instance_at(0, 0, 0)});
    apply(MANIP_ARRAY);
    EXPECT_EQ(list.count, INSTANCE_LIST_MAX);

    // A capped list fed into another grid stays capped.
    params({4, 4, 4});
    apply(MANIP_GRID);
    EXPECT_EQ(list.count, INSTANCE_LIST_MAX);
}

TEST_F(ManipulatorTest, AFrameCapKeepsTheFirstInstancesOfAChain) {
    // What a chain gives under the frame's cap must be the head of what it
    // gives without one, whatever the counts.
    const auto chain = [&](uint32_t cap) {
        manipulators_instance_cap_set(cap);
        start({instance_at(0, 0, 0), instance_at(100, 0, 0)});
        params({3, 2, 2, 1, 2, 3, 0, 0, 0, 0, 0, 0});
        apply(MANIP_GRID);
        params({4, 0, 0, 7, 0, 0, 0, 0, 0, 0});
        apply(MANIP_ARRAY);
        return std::vector<ObjectInstance>(list.instances, list.instances + list.count);
    };
    const std::vector<ObjectInstance> whole = chain(INSTANCE_LIST_MAX);
    ASSERT_EQ(whole.size(), 2u * 12 * 4);
    for (uint32_t cap : {0u, 1u, 5u, 47u, 48u, 49u, 95u}) {
        const std::vector<ObjectInstance> cut = chain(cap);
        ASSERT_EQ(cut.size(), cap) << cap;
        if (!cut.empty()) {
            // Byte comparison: the capped run must match the head of the uncapped run exactly.
            EXPECT_EQ(std::memcmp(cut.data(), whole.data(), cut.size() * sizeof(ObjectInstance)), 0) << cap;
        }
    }
    // Above INSTANCE_LIST_MAX the list's own limit holds.
    manipulators_instance_cap_set(UINT32_MAX);
    params({1e9f, 1, 1});
    start({instance_at(0, 0, 0)});
    apply(MANIP_GRID);
    EXPECT_EQ(list.count, INSTANCE_LIST_MAX);
}

TEST_F(ManipulatorTest, ScatterPlacesOneInstancePerVertex) {
    Mesh cube = mesh_of(CUBE, 8);
    // Translate (1, 2, 3), turn 90 degrees about z, scale 2; rotation grows 1, 2, 3 per vertex.
    params({1, 2, 3, 0, 0, 90, 2, 2, 2, 1, 2, 3});
    start({instance_at(100, 0, 0)});
    apply(MANIP_SCATTER, nullptr, &cube);
    ASSERT_EQ(list.count, 8u);
    for (uint32_t v = 0; v < 8; ++v) {
        const float* c = CUBE + v * 3;
        const ObjectInstance& got = list.instances[v];
        // Rz(90) maps (x, y) to (-y, x).
        EXPECT_NEAR(got.translation[0], 100 + 1 - 2 * c[1], EPS) << v;
        EXPECT_NEAR(got.translation[1], 2 + 2 * c[0], EPS) << v;
        EXPECT_NEAR(got.translation[2], 3 + 2 * c[2], EPS) << v;
        EXPECT_FLOAT_EQ(got.rotation[0], 10 + 0 + 1.0f * v);
        EXPECT_FLOAT_EQ(got.rotation[1], 20 + 0 + 2.0f * v);
        EXPECT_FLOAT_EQ(got.rotation[2], 30 + 90 + 3.0f * v);
        // The instance's own scale is kept: the scale parameter only places the vertices.
        EXPECT_FLOAT_EQ(got.scale[0], 1);
        EXPECT_FLOAT_EQ(got.scale[2], 3);
    }
}

TEST_F(ManipulatorTest, ScatterRepeatsPerInputInstance) {
    Mesh cube = mesh_of(CUBE, 8);
    params({0, 0, 0, 0, 0, 0, 1, 1, 1});
    start({instance_at(0, 0, 0), instance_at(50, 0, 0)});
    apply(MANIP_SCATTER, nullptr, &cube);
    // 2 inputs * 8 vertices; indices 1 and 9 are cube vertex 1, (1, 0, 0), under the first and the
    // second input, so x is 1 and 51.
    ASSERT_EQ(list.count, 16u);
    EXPECT_FLOAT_EQ(list.instances[1].translation[0], 1);
    EXPECT_FLOAT_EQ(list.instances[9].translation[0], 51);
}

TEST_F(ManipulatorTest, ScatterWithoutMeshKeepsTheListAndEmptyMeshEmptiesIt) {
    params({5, 5, 5, 0, 0, 0, 1, 1, 1});
    start({instance_at(7, 8, 9)});
    // With no source mesh the list passes through, but a mesh with zero vertices gives zero
    // instances.
    apply(MANIP_SCATTER, nullptr, nullptr);
    ASSERT_EQ(list.count, 1u);
    EXPECT_FLOAT_EQ(list.instances[0].translation[0], 7);

    Mesh empty{};
    apply(MANIP_SCATTER, nullptr, &empty);
    EXPECT_EQ(list.count, 0u);
}

TEST_F(ManipulatorTest, UnknownKindPassesTheListThrough) {
    params({3, 3, 3});
    start({instance_at(1, 2, 3), instance_at(4, 5, 6)});
    // Kind 9 has no parameters and leaves count and values as they were.
    apply(9);
    ASSERT_EQ(list.count, 2u);
    EXPECT_FLOAT_EQ(list.instances[1].translation[2], 6);
}

TEST_F(ManipulatorTest, CentroidMovesEveryInstanceByTheScaledMean) {
    Mesh cube = mesh_of(CUBE, 8);
    // The cube's mean (0.5, 0.5, 0.5) times 4 is 2, added to each instance: (1, 1, 1) becomes 3,
    // the origin becomes 2.
    params({4});
    start({instance_at(1, 1, 1), instance_at(0, 0, 0)});
    apply(MANIP_CENTROID, &cube);
    ASSERT_EQ(list.count, 2u);
    for (uint32_t a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(list.instances[0].translation[a], 3.0f);
        EXPECT_FLOAT_EQ(list.instances[1].translation[a], 2.0f);
    }
    // mesh_centroid stored an allocated array in cube.centroid, which the test owns and must free.
    std::free(cube.centroid);
}

TEST(MeshCentroid, ComputedOnceAndCached) {
    std::vector<float> positions(CUBE, CUBE + 24);
    Mesh mesh = mesh_of(positions.data(), 8);
    // The first call allocates and stores the centroid in mesh.centroid and returns that same
    // pointer.
    const float* first = mesh_centroid(&mesh);
    ASSERT_EQ(first, mesh.centroid);
    EXPECT_FLOAT_EQ(first[0], 0.5f);
    EXPECT_FLOAT_EQ(first[1], 0.5f);
    EXPECT_FLOAT_EQ(first[2], 0.5f);
    positions[0] = 80.0f;   // the cache is not recomputed
    const float* second = mesh_centroid(&mesh);
    EXPECT_EQ(second, first);
    EXPECT_FLOAT_EQ(second[0], 0.5f);
    std::free(mesh.centroid);
}

TEST(MeshCentroid, EmptyMeshIsOriginWithoutCache) {
    Mesh mesh{};
    // An empty mesh gets the origin back without anything being allocated, so there is nothing to
    // free.
    const float* centre = mesh_centroid(&mesh);
    EXPECT_EQ(mesh.centroid, nullptr);
    EXPECT_FLOAT_EQ(centre[0], 0.0f);
    EXPECT_FLOAT_EQ(centre[2], 0.0f);
}

TEST_F(ManipulatorTest, WaveDisplacesCopiesOfTheVerticesAndKeepsTheList) {
    Mesh square = mesh_of(SQUARE, 4, SQUARE_INDICES, 6);
    // Phase pi: every coordinate moves by amplitude * cos(pi) = -amplitude.
    params({PI, 0.5f, 0});
    start({instance_at(1, 2, 3)});
    apply(MANIP_WAVE, &square);
    ASSERT_EQ(list.count, 1u);
    EXPECT_FLOAT_EQ(list.instances[0].translation[1], 2);
    ASSERT_TRUE(deform_buffers.active);
    ASSERT_EQ(deform_buffers.vertex_count, 4u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_NEAR(deform_buffers.positions[i], SQUARE[i] - 0.5f, EPS) << i;
    EXPECT_FLOAT_EQ(square.positions[3], 1.0f);   // the mesh itself is untouched

    // A second wave on the same draw moves the displaced positions again.
    params({0, 0.25f, 0});
    apply(MANIP_WAVE, &square);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_NEAR(deform_buffers.positions[i], SQUARE[i] - 0.25f, EPS) << i;
}

TEST_F(ManipulatorTest, WaveFrequencyScalesByCoordinate) {
    Mesh square = mesh_of(SQUARE, 4, SQUARE_INDICES, 6);
    // Frequency pi: coordinate 0 gets cos(0) = 1, coordinate 1 gets cos(pi) = -1.
    params({0, 0.5f, PI});
    start({instance_at(0, 0, 0)});
    apply(MANIP_WAVE, &square);
    EXPECT_NEAR(deform_buffers.positions[0], 0.5f, EPS);          // vertex 0 x = 0
    EXPECT_NEAR(deform_buffers.positions[3], 1.0f - 0.5f, EPS);   // vertex 1 x = 1
    EXPECT_NEAR(deform_buffers.positions[7], 1.0f - 0.5f, EPS);   // vertex 2 y = 1
}

TEST_F(ManipulatorTest, WaveRecomputesSmoothNormals) {
    Mesh square = mesh_of(SQUARE, 4, SQUARE_INDICES, 6);
    // With phase and frequency 0, every coordinate shifts by +0.5, and the counter-clockwise
    // triangles give a +z normal at every vertex.
    params({0, 0.5f, 0});   // a uniform shift keeps the square flat
    start({instance_at(0, 0, 0)});
    apply(MANIP_WAVE, &square);
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_NEAR(deform_buffers.normals[v * 3 + 0], 0.0f, EPS);
        EXPECT_NEAR(deform_buffers.normals[v * 3 + 1], 0.0f, EPS);
        EXPECT_NEAR(deform_buffers.normals[v * 3 + 2], 1.0f, EPS);
    }
}

TEST_F(ManipulatorTest, WaveWithHugeOrNonFiniteParametersStaysInTheTable) {
    Mesh square = mesh_of(SQUARE, 4, SQUARE_INDICES, 6);
    // Even for phases of 1e12 or infinity, each displacement stays within the amplitude 0.5 of the
    // mesh position.
    for (const float phase : {1e12f, -1e12f, std::numeric_limits<float>::infinity()}) {
        params({phase, 0.5f, 1e10f});
        start({instance_at(0, 0, 0)});
        apply(MANIP_WAVE, &square);
        for (uint32_t i = 0; i < 12; ++i) EXPECT_LE(std::fabs(deform_buffers.positions[i] - SQUARE[i]), 0.5f + EPS);
        // Cleared on each pass so every wave starts from the mesh and not from the previous
        // displacement.
        deform_buffers_clear();
    }
}

TEST(NormalsSmooth, SharedVertexAveragesWithoutRenormalising) {
    // Two triangles meeting at an edge at a right angle: one facing +z, one facing -x.
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, -1};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    float normals[12];
    uint32_t counts[4];
    mesh_normals_smooth(positions, normals, 4, indices, 6, counts);
    EXPECT_NEAR(normals[1 * 3 + 2], 1.0f, EPS);   // vertex 1: only the first triangle
    EXPECT_NEAR(normals[0 * 3 + 0], -0.5f, EPS);  // vertex 0: both, averaged, length below 1
    EXPECT_NEAR(normals[0 * 3 + 2], 0.5f, EPS);
    EXPECT_NEAR(normals[3 * 3 + 0], -1.0f, EPS);  // vertex 3: only the second
    EXPECT_NEAR(normals[3 * 3 + 2], 0.0f, EPS);
}

TEST(LineIndices, ThreeEdgesPerTriangleBuiltOnce) {
    Mesh mesh = mesh_of(SQUARE, 4, SQUARE_INDICES, 6);
    line_indices_build(&mesh);
    ASSERT_NE(mesh.edge_indices, nullptr);
    // Edges (a, b), (b, c), (c, a) for each triangle in index order; a second call keeps the same
    // allocation, and an empty mesh gets none.
    const uint16_t want[] = {0, 1, 1, 2, 2, 0, 0, 2, 2, 3, 3, 0};
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(mesh.edge_indices[i], want[i]) << i;
    uint16_t* first = mesh.edge_indices;
    line_indices_build(&mesh);
    EXPECT_EQ(mesh.edge_indices, first);
    std::free(mesh.edge_indices);

    Mesh empty{};
    line_indices_build(&empty);
    EXPECT_EQ(empty.edge_indices, nullptr);
}

TEST(ObjectTime, ShiftTruncatedAndClamped) {
    // 100 + 50.7 truncates to 150 and 100 - 30.5 to 69; a result below zero or NaN gives 0, and
    // 4e9 + 1e10 saturates at UINT32_MAX.
    EXPECT_EQ(object_time(100, 50.7f), 150u);
    EXPECT_EQ(object_time(100, -30.5f), 69u);
    EXPECT_EQ(object_time(100, -200.0f), 0u);
    EXPECT_EQ(object_time(100, std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(object_time(4000000000u, 1e10f), UINT32_MAX);
}

}  // namespace
