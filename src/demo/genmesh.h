// The "Genmesh" element: a generated mesh whose parameters are Variables. The
// record keeps the Variable handles; gen/meshgen does the generation.
// Depends on: gen/meshgen.h (kinds, state, generation), demo/variable.h
// (parameter values), storage/pool.h, storage/xml.h, demo/demo.h.
#pragma once
#include <cstdint>

#include "gen/meshgen.h"

struct Demo;
struct HandlePool;
struct XmlNode;

constexpr uint32_t GENMESH_NAME_SIZE = 32;
constexpr uint32_t GENMESH_MAX_PARAMS = 32;     // "p" children kept; later ones are ignored

// What the "Genmesh" handler reads.
inline constexpr XmlRange GENMESH_KIND_RANGE = {
    .low = 0, .high = GENMESH_KIND_COUNT - 1, .label = "Genmesh type", .kind = nullptr,
    .beyond = "the mesh stays empty", .at_value = false};
enum GenmeshAttribute : uint32_t { GENMESH_ATTR_NAME, GENMESH_ATTR_TYPE, GENMESH_ATTR_COUNT };
inline constexpr XmlValueRule GENMESH_ATTRIBUTES[GENMESH_ATTR_COUNT] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = GENMESH_NAME_SIZE, .meaning = "the mesh's name",
     .names_record = true},
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .range = &GENMESH_KIND_RANGE,
     .meaning = "0 water, 1 ripple, 2 rose-curve fan, 3 cone fan, 4 pipe around a cylinder"},
};
inline constexpr XmlElementRule GENMESH_PARAMETER_CHILD = {
    .name = "p", .label = "mesh parameter",
    .text = {.need = XML_OPTIONAL, .kind = XML_VALUE_INT, .bits = 16, .handle = XML_POOL_VARIABLE,
             .meaning = "a Variable handle (0: the parameter reads 0)"},
    .summary = "a parameter of the mesh: a Variable, by handle"};
inline constexpr XmlChildRule GENMESH_CHILDREN[] = {
    {.name = GENMESH_PARAMETER_CHILD.name, .element = &GENMESH_PARAMETER_CHILD, .max = GENMESH_MAX_PARAMS, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_IGNORED, .noun = "parameter", .meaning = "the parameters p0, p1, ...: Variables read when drawn"},
};
inline constexpr XmlElementRule GENMESH_RULES = {
    .name = "Genmesh", .label = "Genmesh", .attributes = GENMESH_ATTRIBUTES, .children = GENMESH_CHILDREN,
    .summary = "a mesh generated again from its Variables whenever it is drawn", .pool = XML_POOL_GENMESH};
static_assert(xml_rows_complete(GENMESH_ATTRIBUTES));

struct Genmesh {
    char name[GENMESH_NAME_SIZE];
    uint8_t kind;
    uint16_t params[GENMESH_MAX_PARAMS];   // Variable handles of the "p" children, 0 = none
    GenmeshState state;
    // Kinds 0..3 keep their arrays in one block at mesh.file_data; kind 4's
    // arrays live in state.pipe->buffer. No buffer objects are ever made.
    Mesh mesh;
};

// "Genmesh" element: attributes "name" and "type" (kind), then the children
// from the first for as long as each is named exactly "p", whose texts are the
// parameter Variable handles. Nothing when the pool is full.
void genmesh_load(Demo* demo, const XmlNode* element);

// Brings the generated mesh with `handle` up to `time` (hundredths of a
// second): its parameters are read from their Variables (a handle that names
// no Variable reads 0) and the mesh is regenerated in place. This is the call
// the scene renderer makes before drawing a generated-mesh object, or before
// using a Genmesh as a manipulator's mesh. Returns the mesh to draw, or null
// when `handle` names no Genmesh.
Mesh* genmesh_update(uint32_t handle, const HandlePool* genmeshes, const HandlePool* variables, uint32_t time);

// The same for a record in hand, with parameter values already known
// (params[0..3], used as the kind needs).
void genmesh_generate(Genmesh* genmesh, const float params[GENMESH_UPDATE_PARAMS]);

// Frees the state and every array the kind allocated. Safe on a zeroed or
// half-built record; leaves the mesh empty.
void genmesh_release(Genmesh* genmesh);
