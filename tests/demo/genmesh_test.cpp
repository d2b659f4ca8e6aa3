// The "Genmesh" element: reading the name, kind and parameter handles, and
// the update that evaluates the parameter Variables; bad input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "demo/genmesh.h"
#include "demo/demo.h"
#include "demo/variable.h"
#include "gen/tables.h"
#include "storage/pool.h"
#include "storage/xml.h"
#include "tables_once.h"

namespace {

// A Demo with the two pools generated meshes use.
struct GenmeshFixture : ::testing::Test {
    // Value-initialised, so every pool the fixture does not create stays null.
    Demo demo{};
    XmlNode* document = nullptr;

    // The generated tables are filled once for the suite, before any test loads or updates a mesh.
    static void SetUpTestSuite() { ensure_tables(); }

    GenmeshFixture() {
        demo.genmeshes = pool_create(sizeof(Genmesh));
        demo.variables = pool_create(sizeof(Variable));
    }
    // Handles are 1-based, so 1..count visits every record loaded during the test; each one is
    // released before its pool is destroyed.
    ~GenmeshFixture() override {
        for (uint32_t h = 1; h <= demo.genmeshes->count; ++h) genmesh_release(pool_get<Genmesh>(demo.genmeshes, h));
        pool_destroy(demo.genmeshes);
        pool_destroy(demo.variables);
        xml_free(document);
    }

    // Each call frees the previous parse and loads one more record, so records from earlier loads
    // stay in the pool. The one just loaded is the last, at handle count.
    Genmesh* load(const std::string& xml) {
        xml_free(document);
        // The parse result is a root whose first child is the written element, which is the node
        // passed to genmesh_load.
        document = xml_parse(xml.c_str());
        genmesh_load(&demo, document->first_child);
        return pool_get<Genmesh>(demo.genmeshes, demo.genmeshes->count);
    }
    uint16_t handle_of_last() const { return demo.genmeshes->count; }

    // A Variable of one segment: constant p0 (kind 0) or x * p0 + p1 (kind 1).
    uint16_t add_variable(uint8_t kind, float p0, float p1 = 0.0f) {
        const uint16_t handle = pool_add(demo.variables);
        Variable* v = pool_get<Variable>(demo.variables, handle);
        std::memset(v, 0, sizeof(Variable));
        v->segment_count = 1;
        v->segment_kinds[0] = kind;
        v->segment_lengths[0] = INT32_MAX;
        v->segment_params[0][0] = p0;
        v->segment_params[0][1] = p1;
        v->cached_time = VARIABLE_NOT_EVALUATED;
        return handle;
    }
    uint16_t constant(float value) { return add_variable(SEGMENT_CONSTANT, value); }

    // Always updates the record loaded last, at time 0 unless a time is given.
    Mesh* update(uint32_t time = 0) { return genmesh_update(handle_of_last(), demo.genmeshes, demo.variables, time); }
};

// For example, genmesh_xml(3, {p(4)}) gives <Genmesh name="gm" type="3"><p>4</p></Genmesh>.
std::string genmesh_xml(int kind, const std::vector<std::string>& children) {
    std::string s = "<Genmesh name=\"gm\" type=\"" + std::to_string(kind) + "\">";
    for (const std::string& c : children) s += c;
    return s + "</Genmesh>";
}

std::string p(int handle) { return "<p>" + std::to_string(handle) + "</p>"; }

// Positions are packed as x, y, z per vertex, so vertex v starts at index 3v.
const float* position(const Mesh& mesh, uint32_t v) { return mesh.positions + v * 3; }

// --- Element ---

TEST_F(GenmeshFixture, ElementReadsNameKindAndParamsInOrder) {
    Genmesh* g = load(genmesh_xml(3, {p(4), p(7), p(9)}));
    EXPECT_STREQ(g->name, "gm");
    EXPECT_EQ(g->kind, GENMESH_CONE_FAN);
    EXPECT_EQ(g->params[0], 4);
    EXPECT_EQ(g->params[1], 7);
    EXPECT_EQ(g->params[2], 9);
    // Parameters past the children written keep 0.
    EXPECT_EQ(g->params[3], 0);
}

TEST_F(GenmeshFixture, ParamsStopAtTheFirstChildNotNamedP) {
    struct Case {
        std::vector<std::string> children;
        std::vector<uint16_t> params;
    };
    // Each case lists only the slots it checks, so slots past a case's list are not asserted.
    const Case cases[] = {
        {{}, {0, 0}},                                       // no children
        {{"<q>5</q>", p(6)}, {0, 0}},                       // first child not "p": no parameters
        {{p(5), "<pp>6</pp>", p(7)}, {5, 0, 0}},            // stops at "pp"
        {{"<P>5</P>"}, {0}},                                // names match exactly
    };
    for (const Case& c : cases) {
        Genmesh* g = load(genmesh_xml(1, c.children));
        for (size_t i = 0; i < c.params.size(); ++i) EXPECT_EQ(g->params[i], c.params[i]) << i;
    }
}

TEST_F(GenmeshFixture, MoreThan32ParamsKeepTheFirst32AndTheRecordIntact) {
    std::vector<std::string> children;
    // The handles run 101..140, and only the first GENMESH_MAX_PARAMS of them are kept.
    for (int i = 1; i <= 40; ++i) children.push_back(p(100 + i));
    Genmesh* g = load(genmesh_xml(3, children));
    for (uint32_t i = 0; i < GENMESH_MAX_PARAMS; ++i) EXPECT_EQ(g->params[i], 101 + i);
    EXPECT_EQ(g->state.segment_count, CONE_NOT_BUILT);   // the field after params is untouched
    EXPECT_EQ(g->mesh.vertex_count, 0);
    // Handles 101..104 name no Variable: all parameters read 0, a 3-segment cone of size 0.
    Mesh* mesh = update();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertex_count, 4);
}

TEST_F(GenmeshFixture, KindsOutsideTheRangeKeepAnEmptyMesh) {
    // Each kind is read with strtol. "x" reads as 0, the water grid, which is a valid kind, so it
    // skips the empty-mesh checks.
    for (const char* kind : {"5", "200", "-1", "x"}) {
        Genmesh* g = load(std::string("<Genmesh name=\"bad\" type=\"") + kind + "\">" + p(constant(3)) + "</Genmesh>");
        Mesh* mesh = update(100);
        if (std::string(kind) == "x") {
            EXPECT_EQ(g->kind, GENMESH_WATER_GRID);   // a missing number reads as 0
            continue;
        }
        ASSERT_EQ(mesh, &g->mesh) << kind;
        EXPECT_EQ(mesh->vertex_count, 0) << kind;
        EXPECT_EQ(mesh->index_count, 0u) << kind;
        EXPECT_EQ(mesh->positions, nullptr) << kind;
        EXPECT_EQ(mesh->indices, nullptr) << kind;
    }
}

// Only one record is loaded, so only handle 1 names a Genmesh; 0 is never a handle.
TEST_F(GenmeshFixture, UpdateOfAHandleThatNamesNoGenmeshGivesNoMesh) {
    load(genmesh_xml(1, {}));
    EXPECT_EQ(genmesh_update(0, demo.genmeshes, demo.variables, 0), nullptr);
    EXPECT_EQ(genmesh_update(2, demo.genmeshes, demo.variables, 0), nullptr);
    EXPECT_EQ(genmesh_update(5000, demo.genmeshes, demo.variables, 0), nullptr);
    EXPECT_NE(genmesh_update(1, demo.genmeshes, demo.variables, 0), nullptr);
}

TEST_F(GenmeshFixture, ParameterHandlesThatNameNoVariableReadZero) {
    // p0 names no Variable: 0 gives the minimum of 3 segments; p1 = 2 would
    // give a cone of size 2, but p1 also names no Variable, so every vertex is
    // at the apex.
    load(genmesh_xml(3, {p(999), p(4000), p(constant(0.5f))}));
    Mesh* mesh = update();
    ASSERT_EQ(mesh->vertex_count, 4);
    for (uint32_t v = 0; v < mesh->vertex_count; ++v)
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(position(*mesh, v)[k], 0.0f);
}

TEST_F(GenmeshFixture, OnlyTheKindsParametersAreEvaluatedAtTheDrawTimeThroughAFloat) {
    // Linear with p0 = 0.01 and p1 = 0: 0.01 × 100 gives 1.0 at time 100.
    const uint16_t clock = add_variable(SEGMENT_LINEAR, 0.01f);   // 1.0 at time 100
    const uint16_t unused = constant(50.0f);
    // Kind 0 reads only its first parameter, so the second Variable is never evaluated and its
    // cache stays unset.
    Genmesh* g = load(genmesh_xml(0, {p(clock), p(unused)}));
    update(100);
    EXPECT_EQ(g->state.water->step, 1);
    EXPECT_EQ(pool_get<Variable>(demo.variables, unused)->cached_time, VARIABLE_NOT_EVALUATED);
    // 16777217 is 2^24 + 1, which a float cannot hold; it rounds to 16777216, and the cache
    // records that time.
    update(16777217);   // not a float: read at 16777216
    EXPECT_EQ(pool_get<Variable>(demo.variables, clock)->cached_time, 16777216);
}

// Covers release on a null pointer, on an all-zero record, and on a zeroed record whose kind names
// the pipe state.
TEST_F(GenmeshFixture, ReleaseIsSafeOnNullAndOnAZeroedRecord) {
    genmesh_release(nullptr);
    Genmesh zeroed{};
    genmesh_release(&zeroed);
    zeroed.kind = GENMESH_CYLINDER_PIPE;
    genmesh_release(&zeroed);
    EXPECT_EQ(zeroed.mesh.vertex_count, 0);
    EXPECT_EQ(zeroed.state.pipe, nullptr);
}

}  // namespace
