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
