// Shader generator: writes the GLSL vertex and fragment texts that reproduce a
// material's fixed-function look (colour, two lights, linear fog, up to three
// textures with their coordinate modes and combine functions), finds an
// earlier material with the identical generated program so that it is
// compiled once, and compiles and links a material's program records with
// every attribute and uniform location looked up.
// Depends on: demo/material.h (Material, ProgramRecord), demo/light.h,
// gen/texture.h (TextureRef kinds), render/text_buffer.h (text_append_format),
// platform/log.h (failed programs are reported once at load), GLEW.
// shader_generate and program_find_shared are pure; program_build needs the
// GL context current.
#pragma once
#include <cstddef>
#include <cstdint>

#include "demo/material.h"

struct HandlePool;

// First capacity of a generated text; the buffer doubles as it fills.
constexpr size_t SHADER_TEXT_START_CAPACITY = 256;
// Bytes of each compile log kept in ProgramRecord::info_log.
constexpr uint32_t SHADER_COMPILE_LOG_LIMIT = 250;

// Which program record of a material program_build works on.
enum ProgramWhich : uint8_t {
    PROGRAM_GENERATED = 0,   // material->generated_program
    PROGRAM_OWN = 1,         // material->document_program (the document's GLSL)
};

// (Re)writes both texts of the material's generated program (creating the
// record on first use, freeing earlier texts) and fills its uniform
// variables: every animated value becomes a uniform u1, u2, ... in a fixed
// order, constants are written with "%f". A light or fog-colour handle that
// names no Light counts as none; a texture handle that names no TextureRef is
// sampled as a 2D texture. A `function` of texture 2 outside 0..5 leaves
// texture 1's result unchanged (texture 2 does not contribute).
void shader_generate(Material* material, const HandlePool* lights, const HandlePool* texture_refs);

// The first other material in pool order whose generated program exists, is
// not itself shared, and has byte-identical texts; 0 when there is none.
int32_t program_find_shared(const HandlePool* materials, const Material* material);

// Compiles, attaches and links the chosen program record (reusing its shader
// and program objects when rebuilt), keeps "VS:" and "FS:" compile logs in
// its info log, makes it current and looks up every location. A program that
// fails is used all the same; the failure is written to the log once, naming
// the material. Does nothing when the record does not exist.
void program_build(Material* material, ProgramWhich which);

// The program record of `which`, or null when the material has none.
ProgramRecord* material_program_record(Material* material, ProgramWhich which);
