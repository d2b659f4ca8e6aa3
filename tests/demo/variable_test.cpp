// Variables: loading of "Variable" elements, evaluation of every segment kind,
// loops, the spline, the one-entry cache and AnimValue reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "demo/anim.h"
#include "demo/demo.h"
#include "demo/variable.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// A Demo with only the pool that Variables need.
struct VariableDemo {
    // Only the Variable pool is created; every other Demo member stays zero.
    Demo demo{};
    // The last parsed tree stays alive until the next load or the fixture's end.
    XmlNode* document = nullptr;
    VariableDemo() { demo.variables = pool_create(sizeof(Variable)); }
    ~VariableDemo() {
        pool_destroy(demo.variables);
        if (document) xml_free(document);
    }
    // Loads one "Variable" element and returns its record.
    Variable* load(const std::string& xml) {
        // The previous tree is freed before the next is parsed, so at most one is held.
        if (document) xml_free(document);
        document = xml_parse(xml.c_str());
        variable_load(&demo, document->first_child);
        // Handles start at 1 and grow by one, so count names the newest record.
        return pool_get<Variable>(demo.variables, demo.variables->count);
    }
};

// One segment element: kind, length and its parameters as child texts.
std::string segment(int kind, int length, const std::vector<std::string>& params) {
    std::string s = "<s type=\"" + std::to_string(kind) + "\" length=\"" + std::to_string(length) + "\">";
    for (const std::string& p : params) s += "<p>" + p + "</p>";
    return s + "</s>";
}

// Loop bounds are passed as text, so fractional, huge and negative values can be tried. The
// defaults give loop type 0 with a 0..0 range.
std::string variable(const std::string& segments, int loop_type = 0, const char* begin = "0",
                     const char* end = "0") {
    return "<Variable name=\"v\" type=\"3\" loop_type=\"" + std::to_string(loop_type) + "\" loop_begin=\"" + begin +
           "\" loop_end=\"" + end + "\">" + segments + "</Variable>";
}

// Twenty-four parameters: the points (0,0) and (100,10), then ten (0,0). Those later points go
// back in time and become flat steps, so the curve holds 10 after 100. The segment is long enough
// to contain every time tested.
const std::string SPLINE_POINTS = [] {
    std::vector<std::string> p = {"0", "0", "100", "10"};
    for (int k = 0; k < 10; ++k) p.insert(p.end(), {"0", "0"});
    return segment(SEGMENT_SPLINE, 2000000000, p);
}();

struct EvaluationCase {
    const char* what;
    std::string xml;
    uint32_t time;
    float expected;
    // 0 selects an exact comparison; any other value is the allowed absolute error.
    float tolerance;   // 0 = exact
};

// Worked examples: kind 1 at 10 gives 2 × 10 + 5 = 25. On the two segments, time 100 still ends
// segment 0, 101 is local 1 of segment 1 (1 + 1000), and 1000 holds that segment's end value 50 +
// 1000. A repeat loop sends 350, which is 50 past its end, to 50 past its begin, 150. Missing
// parameters read 0, so "2" alone gives 20, and no segments or an unknown kind give 1.
const EvaluationCase EVALUATION_CASES[] = {
    {"linear 2x+5 at 10", variable(segment(1, 100, {"2", "5"})), 10, 25.0f, 0},
    {"constant", variable(segment(0, 100, {"7.5", "99"})), 40, 7.5f, 0},
    {"quadratic (5-3)^2*2+1", variable(segment(2, 100, {"2", "3", "1"})), 5, 9.0f, 0},
    {"sine sin(4*0.5-1)*2+3", variable(segment(3, 100, {"2", "0.5", "1", "3"})), 4, 4.68294197f, 1e-5f},
    {"growing sine sin(2*0.25)*(2*0.5+2)+1", variable(segment(5, 100, {"0.5", "0.25", "0", "1", "2"})), 2,
     2.43827662f, 1e-5f},
    {"time 0 is the start of segment 0", variable(segment(1, 100, {"2", "5"})), 0, 5.0f, 0},
    // Segments of lengths 100 and 50: x, then 1000 + x.
    {"segment end stays in segment 0", variable(segment(1, 100, {"1", "0"}) + segment(1, 50, {"1", "1000"})), 100,
     100.0f, 0},
    {"next segment at local 1", variable(segment(1, 100, {"1", "0"}) + segment(1, 50, {"1", "1000"})), 101, 1001.0f,
     0},
    {"past the end holds the last end value", variable(segment(1, 100, {"1", "0"}) + segment(1, 50, {"1", "1000"})),
     1000, 1050.0f, 0},
    // Loops over 100..300 on the identity line.
    {"repeat 350 -> 150", variable(segment(1, 1000, {"1", "0"}), LOOP_REPEAT, "100", "300"), 350, 150.0f, 0},
    {"repeat 301 -> 101", variable(segment(1, 1000, {"1", "0"}), LOOP_REPEAT, "100", "300"), 301, 101.0f, 0},
    {"repeat not before end", variable(segment(1, 1000, {"1", "0"}), LOOP_REPEAT, "100", "300"), 300, 300.0f, 0},
    {"repeat bounds truncate", variable(segment(1, 1000, {"1", "0"}), LOOP_REPEAT, "100.9", "300.9"), 350, 150.0f, 0},
    {"ping-pong 350 -> 150", variable(segment(1, 1000, {"1", "0"}), LOOP_PING_PONG, "100", "300"), 350, 150.0f, 0},
    {"ping-pong 550 -> 50", variable(segment(1, 1000, {"1", "0"}), LOOP_PING_PONG, "100", "300"), 550, 50.0f, 0},
    {"ping-pong 500 -> 0 back at the start", variable(segment(1, 1000, {"1", "0"}), LOOP_PING_PONG, "100", "300"),
     500, 0.0f, 0},
    {"ping-pong 700 -> 200 turning point", variable(segment(1, 1000, {"1", "0"}), LOOP_PING_PONG, "100", "300"), 700,
     200.0f, 0},
    {"unknown loop type runs on", variable(segment(1, 1000, {"1", "0"}), 3, "100", "300"), 350, 350.0f, 0},
    // Empty and inverted loop ranges have nothing to loop over: time runs on.
    {"repeat empty range", variable(segment(1, 1000, {"1", "0"}), LOOP_REPEAT, "200", "200"), 500, 500.0f, 0},
    {"ping-pong empty range", variable(segment(1, 1000, {"1", "0"}), LOOP_PING_PONG, "200", "200"), 500, 500.0f, 0},
    {"repeat inverted range", variable(segment(1, 1000, {"1", "0"}), LOOP_REPEAT, "300", "100"), 500, 500.0f, 0},
    {"ping-pong inverted range", variable(segment(1, 1000, {"1", "0"}), LOOP_PING_PONG, "300", "100"), 500, 500.0f,
     0},
    {"repeat 0..0", variable(segment(1, 1000, {"1", "0"}), LOOP_REPEAT, "0", "0"), 500, 500.0f, 0},
    {"huge bounds saturate to an empty range", variable(segment(1, 1000, {"1", "0"}), LOOP_REPEAT, "1e20", "1e30"),
     500, 500.0f, 0},
    {"ping-pong period wrapping to 0",
     variable(segment(1, 2000000000, {"1", "0"}), LOOP_PING_PONG, "-1073741824", "1073741824"), 1500000000,
     1500000000.0f, 0},
    // Spline (0,0), (100,10) and ten (0,0).
    {"spline at 0", variable(SPLINE_POINTS), 0, 0.0f, 1e-6f},
    {"spline at 50", variable(SPLINE_POINTS), 50, 5.0f, 1e-5f},
    {"spline at 100", variable(SPLINE_POINTS), 100, 10.0f, 1e-5f},
    {"spline at 101", variable(SPLINE_POINTS), 101, 10.0f, 0},
    {"spline at 105", variable(SPLINE_POINTS), 105, 10.0f, 0},
    {"spline at 110", variable(SPLINE_POINTS), 110, 10.0f, 0},
    {"spline at 5000", variable(SPLINE_POINTS), 5000, 10.0f, 0},
    {"spline past the run-out knot", variable(SPLINE_POINTS), 1500000, 10.0f, 0},
    {"spline before a late first point holds y0",
     variable(segment(4, 1000, {"50", "3", "150", "7"})), 10, 3.0f, 0},
    // Faults and defaults.
    {"no segments", variable(""), 10, 1.0f, 0},
    {"kind 6", variable(segment(6, 100, {"2", "5"})), 10, 1.0f, 0},
    {"kind 255", variable(segment(255, 100, {"2", "5"})), 10, 1.0f, 0},
    {"missing parameters read as 0", variable(segment(1, 100, {"2"})), 10, 20.0f, 0},
    {"missing attributes read as 0", "<Variable><s/></Variable>", 10, 0.0f, 0},
};

class VariableEvaluation : public ::testing::TestWithParam<EvaluationCase> {};

// Each case loads its own fixture, so no cache or pool state carries over between cases.
TEST_P(VariableEvaluation, GivesTheExpectedValue) {
    const EvaluationCase& c = GetParam();
    VariableDemo fixture;
    Variable* v = fixture.load(c.xml);
    ASSERT_NE(v, nullptr);
    const float value = variable_evaluate(v, c.time);
    if (c.tolerance == 0) {
        EXPECT_EQ(value, c.expected) << c.what;
    } else {
        EXPECT_NEAR(value, c.expected, c.tolerance) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VariableEvaluation, ::testing::ValuesIn(EVALUATION_CASES));

// The second segment has no parameters and a negative length, both stored as read. Parameters not
// given are 0, and the cache starts empty with time -1.
TEST(VariableLoad, ReadsTheRecordFields) {
    VariableDemo fixture;
    Variable* v = fixture.load(
        "<Variable name=\"camera_x\" type=\"7\" loop_type=\"2\" loop_begin=\"12.5\" loop_end=\"300\">" +
        segment(3, 250, {"1", "2.5", "-3"}) + segment(4, -5, {}) + "</Variable>");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->name, "camera_x");
    EXPECT_EQ(v->type, 7);
    EXPECT_EQ(v->loop_type, 2);
    EXPECT_EQ(v->loop_begin, 12.5f);
    EXPECT_EQ(v->loop_end, 300.0f);
    EXPECT_EQ(v->segment_count, 2);
    EXPECT_EQ(v->segment_kinds[0], 3);
    EXPECT_EQ(v->segment_lengths[0], 250);
    EXPECT_EQ(v->segment_params[0][0], 1.0f);
    EXPECT_EQ(v->segment_params[0][1], 2.5f);
    EXPECT_EQ(v->segment_params[0][2], -3.0f);
    EXPECT_EQ(v->segment_params[0][3], 0.0f);
    EXPECT_EQ(v->segment_kinds[1], 4);
    EXPECT_EQ(v->segment_lengths[1], -5);
    EXPECT_EQ(v->cached_time, -1);
    EXPECT_EQ(v->cached_value, 0.0f);
}

TEST(VariableLoad, KeepsA32ByteNameWithoutTerminator) {
    VariableDemo fixture;
    const std::string long_name(40, 'n');
    Variable* v = fixture.load("<Variable name=\"" + long_name + "\"/>");
    ASSERT_NE(v, nullptr);
    // Compared with memcmp over VARIABLE_NAME_SIZE bytes, since a 40-character name leaves no room
    // for a terminator.
    EXPECT_EQ(std::memcmp(v->name, long_name.data(), VARIABLE_NAME_SIZE), 0);
    EXPECT_EQ(v->type, 0);   // the field after the name is untouched by the copy
}

// The two Variables get handles 1 and 2 in load order, and handle 2 evaluates to its constant 2.
TEST(VariableLoad, HandlesCountInDocumentOrder) {
    VariableDemo fixture;
    fixture.load(variable(segment(0, 10, {"1"})));
    fixture.load(variable(segment(0, 10, {"2"})));
    Variable* second = pool_get<Variable>(fixture.demo.variables, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(variable_evaluate(second, 0), 2.0f);
}

// Twenty constant segments of length 10 each hold their index k. Only MAX_SEGMENTS are kept, and
// past them all the last kept constant holds.
TEST(VariableLoad, IgnoresSegmentsPastTheSixteenth) {
    VariableDemo fixture;
    std::string segments;
    for (int k = 0; k < 20; ++k) segments += segment(SEGMENT_CONSTANT, 10, {std::to_string(k)});
    Variable* v = fixture.load(variable(segments));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->segment_count, MAX_SEGMENTS);
    EXPECT_EQ(variable_evaluate(v, 1000000), 15.0f);   // the last kept segment holds
    EXPECT_EQ(v->loop_type, 0);                          // nothing written past the arrays
    // Evaluating past every segment still records the time in the cache.
    EXPECT_EQ(v->cached_time, 1000000);
}

// Thirty parameters hold 1 to 30. Slot MAX_SEGMENT_PARAMS − 1 keeps 24, and the rest are dropped
// instead of spilling into the next segment's row.
TEST(VariableLoad, IgnoresParametersPastTheTwentyFourth) {
    VariableDemo fixture;
    std::vector<std::string> many;
    for (int k = 0; k < 30; ++k) many.push_back(std::to_string(k + 1));
    Variable* v = fixture.load(variable(segment(0, 10, many) + segment(0, 10, {"-7"})));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->segment_params[0][MAX_SEGMENT_PARAMS - 1], 24.0f);
    EXPECT_EQ(v->segment_params[1][0], -7.0f);   // the next segment is not overwritten
    EXPECT_EQ(v->segment_params[1][1], 0.0f);
}

TEST(VariableLoad, FullPoolCreatesNothing) {
    VariableDemo fixture;
    // pool_add returns 0 once the pool is full, so the loop ends with count at capacity.
    while (pool_add(fixture.demo.variables) != 0) {
    }
    XmlNode* doc = xml_parse(variable(segment(0, 10, {"1"})).c_str());
    variable_load(&fixture.demo, doc->first_child);
    EXPECT_EQ(fixture.demo.variables->count, POOL_CAPACITY);
    xml_free(doc);
}

// 2 × 10 + 5 = 25 is cached at time 10. After the slope becomes 100, time 10 still returns 25.
// Time 11 computes 100 × 11 + 5 = 1105 and replaces the single entry, so time 10 then recomputes
// 1005.
TEST(VariableCache, SameTimeReturnsTheCachedValueWithoutEvaluating) {
    VariableDemo fixture;
    Variable* v = fixture.load(variable(segment(1, 100, {"2", "5"})));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(variable_evaluate(v, 10), 25.0f);
    EXPECT_EQ(v->cached_time, 10);
    EXPECT_EQ(v->cached_value, 25.0f);
    v->segment_params[0][0] = 100.0f;   // a recomputation would now give 1005
    EXPECT_EQ(variable_evaluate(v, 10), 25.0f);
    EXPECT_EQ(variable_evaluate(v, 11), 1105.0f);   // another time moves the cache
    EXPECT_EQ(v->cached_time, 11);
    EXPECT_EQ(v->cached_value, 1105.0f);
    EXPECT_EQ(variable_evaluate(v, 10), 1005.0f);
}

// The cache key is the time passed in, 350, not the looped time 150.
TEST(VariableCache, LoopedTimesAreCachedByDemoTime) {
    VariableDemo fixture;
    Variable* v = fixture.load(variable(segment(1, 1000, {"1", "0"}), LOOP_REPEAT, "100", "300"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(variable_evaluate(v, 350), 150.0f);
    EXPECT_EQ(v->cached_time, 350);
}

// Without segments the result is 1, and the cache keeps its initial -1 time and 0 value.
TEST(VariableCache, WithoutSegmentsTheCacheIsNotTouched) {
    VariableDemo fixture;
    Variable* v = fixture.load(variable(""));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(variable_evaluate(v, 42), 1.0f);
    EXPECT_EQ(v->cached_time, -1);
    EXPECT_EQ(v->cached_value, 0.0f);
}

// Only two points are given, so the zero pairs after (100,10) become steps. Between 100 and 101
// the curve overshoots 10 by less than 0.1, and at 101 it is exactly 10.
TEST(VariableSpline, RisesSlightlyAboveTheLastPointBetweenItAndTheStep) {
    float p[MAX_SEGMENT_PARAMS] = {0, 0, 100, 10};
    const float between = variable_spline(p, 100.5f);
    EXPECT_GT(between, 10.0f);
    EXPECT_LT(between, 10.1f);
    EXPECT_EQ(variable_spline(p, 101.0f), 10.0f);
}

// All twelve points advance in x, and the curve meets each within 1e-4.
TEST(VariableSpline, PassesThroughEveryAdvancingPoint) {
    const float p[MAX_SEGMENT_PARAMS] = {0, 1, 10, 4, 25, -2, 40, 0, 41, 8, 100, 8,
                                         150, 3, 160, 3, 170, 9, 200, 1, 300, 5, 400, 6};
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(variable_spline(p, p[2 * k]), p[2 * k + 1], 1e-4f) << "point " << k;
}

TEST(VariableSpline, NonAdvancingPointsBecomeFlatSteps) {
    // The third point goes back in time: it becomes (11, 4), a flat step after (10, 4).
    const float p[MAX_SEGMENT_PARAMS] = {0, 0, 10, 4, 5, 99};
    EXPECT_EQ(variable_spline(p, 11.0f), 4.0f);
    // Far past all points the value stays at the step's 4.
    EXPECT_EQ(variable_spline(p, 500.0f), 4.0f);
}

// A static cell returns its constant without needing a pool or a time.
TEST(AnimValue, StaticCellIsItsConstant) {
    EXPECT_EQ(anim_value(anim_constant(3.25f), false, nullptr, 10), 3.25f);
}

TEST(AnimValue, DynamicCellEvaluatesItsVariable) {
    VariableDemo fixture;
    fixture.load(variable(segment(1, 100, {"2", "5"})));
    EXPECT_EQ(anim_value(anim_variable(1), true, fixture.demo.variables, 10), 25.0f);
    EXPECT_EQ(anim_value(anim_variable(1), true, fixture.demo.variables, 20), 45.0f);
}

// Handle 0, handle 2 with only one Variable loaded, and 70000 all name nothing and read 0.
TEST(AnimValue, HandleNamingNoVariableReadsAsZero) {
    VariableDemo fixture;
    fixture.load(variable(segment(0, 100, {"2"})));
    EXPECT_EQ(anim_value(anim_variable(0), true, fixture.demo.variables, 10), 0.0f);
    EXPECT_EQ(anim_value(anim_variable(2), true, fixture.demo.variables, 10), 0.0f);
    EXPECT_EQ(anim_value(anim_variable(70000), true, fixture.demo.variables, 10), 0.0f);
}

}  // namespace
