// Materials: the Material record with its program records and pass plan, the
// "Material" element handler and the release of what a material owns.
// The load-time preparation for drawing (pass plan, GLSL programs) is the
// renderer's, reached through material_prepare.
// Depends on: demo/anim.h (AnimValue), demo/demo.h (materials pool),
// platform/caps.h, storage/xml.h.
#pragma once
#include <cstdint>

#include "demo/anim.h"

struct Demo;
struct XmlNode;

constexpr uint32_t MATERIAL_NAME_SIZE = 32;
constexpr uint32_t MATERIAL_TEXTURE_SLOTS = 3;
constexpr uint32_t MATERIAL_UNIFORM_COUNT = 24;
constexpr uint32_t MATERIAL_ANIM_COUNT = 7;
constexpr uint32_t PROGRAM_INFO_LOG_SIZE = 512;
constexpr int32_t PROGRAM_LOCATION_NONE = -1;

// Index into Material::dynamic_switches.
enum : uint32_t {
    MATERIAL_RED = 0,
    MATERIAL_GREEN = 1,
    MATERIAL_BLUE = 2,
    MATERIAL_ALPHA = 3,
    MATERIAL_LINEWIDTH = 4,
    MATERIAL_FOGSTART = 5,
    MATERIAL_FOGEND = 6,
};

// Blend function codes; other values leave blending as it was.
enum : uint8_t {
    BLEND_ALPHA = 0,
    BLEND_ADD = 1,
    BLEND_OPAQUE = 2,
    BLEND_PREMULTIPLIED = 3,
    BLEND_SUBTRACT = 4,
};

// A GLSL program with its sources and looked-up locations. Sources are
// malloc'd texts owned by the record; GL names are 0 until created.
struct ProgramRecord {
    char* vertex_source;
    uint32_t vertex_length;       // bytes, without the terminating zero
    char* fragment_source;
    uint32_t fragment_length;
    char info_log[PROGRAM_INFO_LOG_SIZE];
    uint32_t vertex_shader;
    uint32_t fragment_shader;
    uint32_t program;
    int32_t shared_from;          // material whose generated program is used, 0 = this one
    int32_t modelmatrix_location;
    int32_t viewmatrix_location;
    int32_t projection_location;
    int32_t modelview_location;
    int32_t position_location;
    int32_t texcoord_in_locations[MATERIAL_TEXTURE_SLOTS];   // TexCoordIn1..3
    int32_t normal_matrix_location;
    int32_t texture_matrix_location;
    int32_t normal_location;
    int32_t uniform_locations[MATERIAL_UNIFORM_COUNT];       // u1..u24
    int32_t light_position_locations[2];                     // LightPosition1, 2
    int32_t uniform_variables[MATERIAL_UNIFORM_COUNT];       // Variable handles, 0 = none
};

struct PassPlan;

struct Material {
    char name[MATERIAL_NAME_SIZE];
    uint8_t backface_culling;
    uint8_t depth_test;
    uint8_t normalization;
    uint8_t wireframe;
    uint8_t blend_function;
    uint8_t fogtype;
    uint8_t dynamic_switches[MATERIAL_ANIM_COUNT];   // MATERIAL_RED..MATERIAL_FOGEND
    AnimValue red;
    AnimValue green;
    AnimValue blue;
    AnimValue alpha;
    AnimValue linewidth;
    AnimValue fogstart;
    AnimValue fogend;
    int32_t light1;
    int32_t light2;
    int32_t texture1;
    int32_t texture2;
    int32_t texture3;
    int32_t fogcolor;
    uint8_t wrapmode[MATERIAL_TEXTURE_SLOTS];
    uint8_t cgenmode[MATERIAL_TEXTURE_SLOTS];
    uint8_t rotation[MATERIAL_TEXTURE_SLOTS];
    uint8_t function[MATERIAL_TEXTURE_SLOTS];
    PassPlan* pass_plan;                 // fixed-function path; owned (new/delete) or null
    ProgramRecord* generated_program;    // shader path; owned (new/delete) or null
    ProgramRecord document_program;      // the document's own shaders
    int32_t uniform_variables[MATERIAL_UNIFORM_COUNT];
    int32_t enable_glsl;
};

// How the fixed-function path draws a material: in one pass, or in two with
// the textures split between the copies. The copies are shallow snapshots of
// the material and own nothing; only the plan itself is freed.
struct PassPlan {
    uint8_t single_pass;
    uint8_t pass_count;
    Material first_pass;
    Material second_pass;
};

// Sets every attribute and uniform location of a program record to "none".
void program_locations_reset(ProgramRecord* program);

// "Material" element: a new Material in demo->materials, every child read;
// null when the pool is full. The loader then prepares it for the renderer.
Material* material_load(Demo* demo, const XmlNode* element);

// The slot's texture handle field (slot 0..2 is texture1..texture3).
int32_t* material_texture_slot(Material* material, uint32_t slot);

// Frees the pass plan, the generated program and every source text, and
// deletes the GL shader and program objects that exist. Safe on a zeroed record.
void material_release(Material* material);
