// Variables: piecewise functions of demo time (hundredths of a second) made of
// up to 16 segments, optionally looped, with a one-entry cache because one
// Variable is read many times per frame at the same time. Owns the Variable
// record, its "Variable" element handler and its evaluation. Depends on the
// handle pools, the XML tree and the Demo record.
#pragma once
#include <cstdint>

#include "storage/xml_rules.h"

struct Demo;
struct XmlNode;

constexpr uint32_t MAX_SEGMENTS = 16;
constexpr uint32_t MAX_SEGMENT_PARAMS = 24;
constexpr uint32_t VARIABLE_NAME_SIZE = 32;

// Segment kinds.
enum : uint8_t {
    SEGMENT_CONSTANT = 0,        // p0
    SEGMENT_LINEAR = 1,          // x*p0 + p1
    SEGMENT_QUADRATIC = 2,       // (x - p1)^2 * p0 + p2
    SEGMENT_SINE = 3,            // sin(x*p1 - p2) * p0 + p3
    SEGMENT_SPLINE = 4,          // 12-point spline through (p[2k], p[2k+1])
    SEGMENT_GROWING_SINE = 5,    // sin(x*p1 - p2) * (x*p0 + p4) + p3
};

// Loop types.
enum : uint8_t {
    LOOP_NONE = 0,
    LOOP_REPEAT = 1,
    LOOP_PING_PONG = 2,
};

// What the "Variable" handler reads.
inline constexpr XmlRange SEGMENT_KIND_RANGE = {
    .low = SEGMENT_CONSTANT, .high = SEGMENT_GROWING_SINE, .label = "segment kind", .kind = nullptr,
    .beyond = "it reads 1", .at_value = false};
enum SegmentAttribute : uint32_t { SEGMENT_ATTR_TYPE, SEGMENT_ATTR_LENGTH, SEGMENT_ATTR_COUNT };
inline constexpr XmlValueRule SEGMENT_ATTRIBUTES[SEGMENT_ATTR_COUNT] = {
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .range = &SEGMENT_KIND_RANGE,
     .meaning = "0 constant, 1 linear, 2 quadratic, 3 sine, 4 spline through 12 points, 5 growing sine"},
    {.name = "length", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "hundredths of a second"},
};
inline constexpr XmlChildRule SEGMENT_CHILDREN[] = {
    {.name = nullptr, .element = &XML_NUMBER_CHILD, .max = MAX_SEGMENT_PARAMS, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_IGNORED, .noun = "parameter", .meaning = "p0, p1, ... in order"},
};
inline constexpr XmlElementRule SEGMENT_RULES = {
    .name = nullptr, .label = "segment", .attributes = SEGMENT_ATTRIBUTES, .children = SEGMENT_CHILDREN,
    .summary = "one piece of the function (any element name)"};
enum VariableAttribute : uint32_t {
    VARIABLE_ATTR_NAME,
    VARIABLE_ATTR_TYPE,
    VARIABLE_ATTR_LOOP_TYPE,
    VARIABLE_ATTR_LOOP_BEGIN,
    VARIABLE_ATTR_LOOP_END,
    VARIABLE_ATTR_COUNT
};
inline constexpr XmlValueRule VARIABLE_ATTRIBUTES[VARIABLE_ATTR_COUNT] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = VARIABLE_NAME_SIZE, .meaning = "the Variable's name",
     .names_record = true},
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .meaning = "kept, not used"},
    {.name = "loop_type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "0 none, 1 repeat loop_begin..loop_end after its end, 2 back and forth"},
    {.name = "loop_begin", .need = XML_NEEDED, .kind = XML_VALUE_REAL, .meaning = "hundredths (whole ones count)"},
    {.name = "loop_end", .need = XML_NEEDED, .kind = XML_VALUE_REAL, .meaning = "hundredths (whole ones count)"},
};
inline constexpr XmlChildRule VARIABLE_CHILDREN[] = {
    {.name = nullptr, .element = &SEGMENT_RULES, .max = MAX_SEGMENTS, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_IGNORED, .noun = "segment", .meaning = "the segments, one after the other in time"},
};
inline constexpr XmlElementRule VARIABLE_RULES = {
    .name = "Variable", .label = "Variable", .attributes = VARIABLE_ATTRIBUTES, .children = VARIABLE_CHILDREN,
    .summary = "a function of demo time made of segments; without segments it reads 1", .pool = XML_POOL_VARIABLE};
static_assert(xml_rows_complete(SEGMENT_ATTRIBUTES) && xml_rows_complete(VARIABLE_ATTRIBUTES));

constexpr int32_t VARIABLE_NOT_EVALUATED = -1;   // cached_time before the first evaluation

struct Variable {
    char name[VARIABLE_NAME_SIZE];
    uint8_t type;                      // stored, not used by the evaluation
    uint8_t segment_count;
    uint8_t segment_kinds[MAX_SEGMENTS];
    int32_t segment_lengths[MAX_SEGMENTS];
    float segment_params[MAX_SEGMENTS][MAX_SEGMENT_PARAMS];
    uint8_t loop_type;
    float loop_begin;
    float loop_end;
    float cached_value;
    int32_t cached_time;
};

// "Variable" element: appends one Variable to demo->variables (nothing when the
// pool is full). Segments past the 16th and parameters past the 24th are ignored.
void variable_load(Demo* demo, const XmlNode* element);

// The value at `time`. Evaluation at the time of the previous call returns the
// cached value; any other time recomputes and moves the cache. Main thread only.
float variable_evaluate(Variable* variable, uint32_t time);

// The spline segment at local time x; `params` holds the 12 points (24 floats).
float variable_spline(const float* params, float x);
