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

// What the "Material" handler reads: its children, each by its name, in any
// order (a later one wins). One-row tables are read as row 0.
inline constexpr XmlValueRule MATERIAL_SWITCH_ATTRIBUTES[] = {
    {.name = "value", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "the setting"},
};
inline constexpr XmlElementRule MATERIAL_SWITCH_RULES = {
    .name = nullptr, .label = "setting", .attributes = MATERIAL_SWITCH_ATTRIBUTES, .summary = "a setting: a number"};
// A colour, line width or fog distance: any type but "static" is dynamic.
inline constexpr XmlCase MATERIAL_STATIC_CASES[] = {{.word = ANIM_TYPE_WORDS[ANIM_WORD_STATIC]}};
inline constexpr XmlCases MATERIAL_VALUE_CASES = {
    .by = ANIM_ATTR_TYPE, .cases = MATERIAL_STATIC_CASES,
    .otherwise = {.handle = XML_POOL_VARIABLE, .kind = XML_VALUE_INT}};
inline constexpr XmlValueRule MATERIAL_VALUE_ATTRIBUTES[ANIM_ATTR_COUNT] = {
    {.name = ANIM_VALUE_ATTRIBUTES[ANIM_ATTR_TYPE].name, .need = XML_NEEDED, .kind = XML_VALUE_TEXT,
     .words = &ANIM_TYPE_TEXTS, .absent = ANIM_TYPE_WORDS[ANIM_WORD_DYNAMIC],
     .meaning = "static: the value is a number; dynamic: a Variable (any other word reads as dynamic)"},
    {.name = ANIM_VALUE_ATTRIBUTES[ANIM_ATTR_VALUE].name, .need = XML_NEEDED, .kind = XML_VALUE_REAL,
     .meaning = "the number, or the Variable's handle when dynamic", .cases = &MATERIAL_VALUE_CASES},
};
inline constexpr XmlElementRule MATERIAL_VALUE_RULES = {
    .name = nullptr, .label = "material value", .attributes = MATERIAL_VALUE_ATTRIBUTES,
    .summary = "an animated value: a number, or a Variable read at the time drawn"};
inline constexpr XmlValueRule MATERIAL_LIGHT_ATTRIBUTES[] = {
    {.name = "value", .need = XML_NEEDED, .kind = XML_VALUE_INT, .handle = XML_POOL_LIGHT, .early = true,
     .meaning = "a Light handle (0: none)"},
};
inline constexpr XmlElementRule MATERIAL_LIGHT_RULES = {
    .name = nullptr, .label = "material light", .attributes = MATERIAL_LIGHT_ATTRIBUTES, .summary = "a Light, by handle"};
enum MaterialTextureAttribute : uint32_t {
    MATERIAL_TEXTURE_ATTR_VALUE,
    MATERIAL_TEXTURE_ATTR_WRAPMODE,
    MATERIAL_TEXTURE_ATTR_CGENMODE,
    MATERIAL_TEXTURE_ATTR_ROTATION,
    MATERIAL_TEXTURE_ATTR_FUNCTION,
    MATERIAL_TEXTURE_ATTR_COUNT
};
inline constexpr XmlValueRule MATERIAL_TEXTURE_ATTRIBUTES[MATERIAL_TEXTURE_ATTR_COUNT] = {
    {.name = "value", .need = XML_NEEDED, .kind = XML_VALUE_INT, .handle = XML_POOL_TEXTURE_REF, .early = true,
     .meaning = "a TETexture handle (0: the slot is off)"},
    {.name = "wrapmode", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .meaning = "0 repeat, 1 clamp"},
    {.name = "cgenmode", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "0 the mesh's coordinates, 1 sphere map, 2 reflection map"},
    {.name = "rotation", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "1 turns the coordinates with the camera"},
    {.name = "function", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "how the texture combines with what is below it (by slot)"},
};
inline constexpr XmlElementRule MATERIAL_TEXTURE_RULES = {
    .name = nullptr, .label = "texture slot", .attributes = MATERIAL_TEXTURE_ATTRIBUTES,
    .summary = "a texture slot: a TETexture and how it is applied"};
inline constexpr XmlValueRule MATERIAL_UNIFORM_ATTRIBUTES[] = {
    {.name = "u", .need = XML_OPTIONAL, .kind = XML_VALUE_INT, .handle = XML_POOL_VARIABLE,
     .numbered = MATERIAL_UNIFORM_COUNT, .meaning = "the Variable that feeds uniform float uN (0: none)"},
};
inline constexpr XmlElementRule MATERIAL_UNIFORM_RULES = {
    .name = nullptr, .label = "glsl_uniforms", .attributes = MATERIAL_UNIFORM_ATTRIBUTES,
    .summary = "the Variables that feed the document's shaders"};
inline constexpr XmlElementRule MATERIAL_SHADER_RULES = {
    .name = nullptr, .label = "shader",
    .text = {.need = XML_OPTIONAL, .kind = XML_VALUE_TEXT,
             .meaning = "GLSL source; &lt; and &gt; are decoded, no other entity"},
    .summary = "GLSL source as text"};
enum MaterialChild : uint32_t {
    MATERIAL_CHILD_BACKFACE_CULLING,
    MATERIAL_CHILD_DEPTH_TEST,
    MATERIAL_CHILD_NORMALIZATION,
    MATERIAL_CHILD_WIREFRAME,
    MATERIAL_CHILD_BLEND_FUNCTION,
    MATERIAL_CHILD_FOGTYPE,
    MATERIAL_CHILD_RED,
    MATERIAL_CHILD_GREEN,
    MATERIAL_CHILD_BLUE,
    MATERIAL_CHILD_ALPHA,
    MATERIAL_CHILD_LINEWIDTH,
    MATERIAL_CHILD_FOGSTART,
    MATERIAL_CHILD_FOGEND,
    MATERIAL_CHILD_LIGHT1,
    MATERIAL_CHILD_LIGHT2,
    MATERIAL_CHILD_FOGCOLOR,
    MATERIAL_CHILD_TEXTURE1,
    MATERIAL_CHILD_TEXTURE2,
    MATERIAL_CHILD_TEXTURE3,
    MATERIAL_CHILD_ENABLE_GLSL,
    MATERIAL_CHILD_GLSL_UNIFORMS,
    MATERIAL_CHILD_VERTEX_SHADER,
    MATERIAL_CHILD_FRAGMENT_SHADER,
    MATERIAL_CHILD_COUNT
};
// The second texture slot and light are used only with the first, the third slot only with the first two.
inline constexpr uint32_t MATERIAL_WITH_LIGHT1[] = {MATERIAL_CHILD_LIGHT1};
inline constexpr uint32_t MATERIAL_WITH_TEXTURE1[] = {MATERIAL_CHILD_TEXTURE1};
inline constexpr uint32_t MATERIAL_WITH_TEXTURE12[] = {MATERIAL_CHILD_TEXTURE1, MATERIAL_CHILD_TEXTURE2};
inline constexpr XmlChildRule MATERIAL_CHILDREN[MATERIAL_CHILD_COUNT] = {
    {.name = "backface_culling", .element = &MATERIAL_SWITCH_RULES, .max = XML_UNLIMITED, .meaning = "1: back faces are not drawn"},
    {.name = "depth_test", .element = &MATERIAL_SWITCH_RULES, .max = XML_UNLIMITED, .meaning = "1: the depth test is on"},
    {.name = "normalization", .element = &MATERIAL_SWITCH_RULES, .max = XML_UNLIMITED, .meaning = "1: normals are normalised"},
    {.name = "wireframe", .element = &MATERIAL_SWITCH_RULES, .max = XML_UNLIMITED, .meaning = "1: lines instead of faces"},
    {.name = "blend_function", .element = &MATERIAL_SWITCH_RULES, .max = XML_UNLIMITED,
     .meaning = "0 alpha, 1 additive, 2 opaque, 3 premultiplied alpha, 4 subtractive; others keep the blending"},
    {.name = "fogtype", .element = &MATERIAL_SWITCH_RULES, .max = XML_UNLIMITED,
     .meaning = "0 off, else linear fog (1 fastest, 2 nicest)"},
    {.name = "red", .element = &MATERIAL_VALUE_RULES, .max = XML_UNLIMITED, .meaning = "colour, 0..1"},
    {.name = "green", .element = &MATERIAL_VALUE_RULES, .max = XML_UNLIMITED, .meaning = "colour, 0..1"},
    {.name = "blue", .element = &MATERIAL_VALUE_RULES, .max = XML_UNLIMITED, .meaning = "colour, 0..1"},
    {.name = "alpha", .element = &MATERIAL_VALUE_RULES, .max = XML_UNLIMITED, .meaning = "opacity, 0..1"},
    {.name = "linewidth", .element = &MATERIAL_VALUE_RULES, .max = XML_UNLIMITED, .meaning = "wireframe line width"},
    {.name = "fogstart", .element = &MATERIAL_VALUE_RULES, .max = XML_UNLIMITED, .meaning = "where the fog starts"},
    {.name = "fogend", .element = &MATERIAL_VALUE_RULES, .max = XML_UNLIMITED, .meaning = "where the fog is full"},
    {.name = "light1", .element = &MATERIAL_LIGHT_RULES, .max = XML_UNLIMITED, .meaning = "the first light"},
    {.name = "light2", .element = &MATERIAL_LIGHT_RULES, .max = XML_UNLIMITED, .meaning = "the second light (only with light1)",
     .with = MATERIAL_WITH_LIGHT1},
    {.name = "fogcolor", .element = &MATERIAL_LIGHT_RULES, .max = XML_UNLIMITED,
     .meaning = "the Light whose diffuse colour the fog takes (0: white)"},
    {.name = "texture1", .element = &MATERIAL_TEXTURE_RULES, .max = XML_UNLIMITED, .meaning = "the first texture slot"},
    {.name = "texture2", .element = &MATERIAL_TEXTURE_RULES, .max = XML_UNLIMITED,
     .meaning = "the second texture slot (only with texture1)", .with = MATERIAL_WITH_TEXTURE1},
    {.name = "texture3", .element = &MATERIAL_TEXTURE_RULES, .max = XML_UNLIMITED,
     .meaning = "the third texture slot (only with texture1 and texture2)", .with = MATERIAL_WITH_TEXTURE12},
    {.name = "enable_glsl", .element = &MATERIAL_SWITCH_RULES, .max = XML_UNLIMITED,
     .meaning = "1: the document's own shaders draw the material"},
    {.name = "glsl_uniforms", .element = &MATERIAL_UNIFORM_RULES, .max = XML_UNLIMITED, .meaning = "u1 .. u24"},
    {.name = "vertex_shader", .element = &MATERIAL_SHADER_RULES, .max = XML_UNLIMITED, .meaning = "the vertex shader"},
    {.name = "fragment_shader", .element = &MATERIAL_SHADER_RULES, .max = XML_UNLIMITED, .meaning = "the fragment shader"},
};
inline constexpr XmlValueRule MATERIAL_ATTRIBUTES[] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = MATERIAL_NAME_SIZE, .meaning = "the material's name",
     .names_record = true},
};
inline constexpr XmlElementRule MATERIAL_RULES = {
    .name = "Material", .label = "Material", .attributes = MATERIAL_ATTRIBUTES, .children = MATERIAL_CHILDREN,
    .order = XML_CHILDREN_BY_NAME, .summary = "how a surface is drawn: colour, lights, textures, fog, shaders",
    .pool = XML_POOL_MATERIAL};
static_assert(xml_rows_complete(MATERIAL_TEXTURE_ATTRIBUTES) && xml_rows_complete(MATERIAL_CHILDREN));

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
