// Scenes, their objects and manipulators, and fonts: the records and the
// "Scene" and "Font" element handlers. Drawing them belongs to the renderer.
// Depends on: demo/anim.h (AnimValue), demo/demo.h (pools of the Demo),
// storage/pool.h (object list), storage/xml.h (element reading).
#pragma once
#include <cstdint>

#include "demo/anim.h"

struct Demo;
struct SmallHandlePool;
struct XmlNode;

// Sizes of the name and text buffers in the records, also used as the size limits in the attribute
// rules.
constexpr uint32_t SCENE_NAME_SIZE = 32;
constexpr uint32_t SCENE_TEXT_SIZE = 32;
constexpr uint32_t SCENE_TRANSFORM_COUNT = 9;   // position xyz, rotation xyz, scale xyz
// Manipulator::dynamic_bits has MAX_MANIPULATOR_VALUES / 8 bytes, one bit per value, so this count
// must stay a multiple of 8; with 16 values that is 2 bytes.
constexpr uint32_t MAX_MANIPULATORS = 7;
constexpr uint32_t MAX_MANIPULATOR_VALUES = 16;
// Sizes every glyph array of Font, is both the least and the most children FONT_CHILDREN
// describes, and is the most children font_load reads.
constexpr uint32_t FONT_GLYPH_COUNT = 87;

// SceneObject::kind
enum : uint8_t {
    OBJECT_MODEL = 0,
    OBJECT_GENMESH = 1,
    OBJECT_TEXT = 2,
};

// Object types run from 0 to 2, and beyond gives the note for values outside that range;
// read_object stores whatever type it reads.
inline constexpr XmlRange OBJECT_TYPE_RANGE = {
    .low = OBJECT_MODEL, .high = OBJECT_TEXT, .label = "object type", .kind = nullptr,
    .beyond = "the object is never drawn", .at_value = false};

// Manipulator::mesh_kind
enum : uint8_t {
    MANIPULATOR_MESH_MODEL = 0,
    MANIPULATOR_MESH_GENMESH = 1,
};

// SceneObject::dynamic_flags: bit k for transform value k, and the billboard switch.
constexpr uint16_t OBJECT_BILLBOARD = 1u << 9;

// Position of the fixed children of an object element (0-based).
constexpr uint32_t OBJECT_CHILD_VISIBILITY = 9;
constexpr uint32_t OBJECT_CHILD_TIME_SHIFT = 10;
constexpr uint32_t OBJECT_CHILD_BILLBOARD = 11;
// From position 12 on, each child is a manipulator group; read_object reaches that case only after
// positions 0..11 fail to match, so these positions must stay in this order right after the nine
// transforms.
constexpr uint32_t OBJECT_CHILD_FIRST_MANIPULATOR = 12;

// What the "Scene" and "Font" handlers read. An object's children count by
// position: nine transform values, visibility, time shift, billboard, then
// the manipulator groups.
inline constexpr const char* OBJECT_TRANSFORM_NAMES[SCENE_TRANSFORM_COUNT] = {
    "posx", "posy", "posz", "rotx", "roty", "rotz", "sclx", "scly", "sclz"};
// One-row tables are read as row 0.
inline constexpr XmlValueRule OBJECT_VISIBILITY_ATTRIBUTES[] = {
    {.name = "value", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 16, .handle = XML_POOL_VARIABLE,
     .meaning = "a Variable: the object is hidden while it is below 1 (0: always shown)"},
};
inline constexpr XmlElementRule OBJECT_VISIBILITY_RULES = {
    .name = nullptr, .label = "visibility", .attributes = OBJECT_VISIBILITY_ATTRIBUTES, .summary = "visibility"};
inline constexpr XmlValueRule OBJECT_TIME_SHIFT_ATTRIBUTES[] = {
    {.name = "value", .need = XML_NEEDED, .kind = XML_VALUE_REAL,
     .meaning = "hundredths added to the scene's time (the sum must not fall below 0)"},
};
inline constexpr XmlElementRule OBJECT_TIME_SHIFT_RULES = {
    .name = nullptr, .label = "time shift", .attributes = OBJECT_TIME_SHIFT_ATTRIBUTES, .summary = "time shift"};
inline constexpr XmlValueRule OBJECT_BILLBOARD_ATTRIBUTES[] = {
    {.name = "value", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "1: the object faces the camera"},
};
inline constexpr XmlElementRule OBJECT_BILLBOARD_RULES = {
    .name = nullptr, .label = "billboard", .attributes = OBJECT_BILLBOARD_ATTRIBUTES, .summary = "billboard"};
// Indices into MANIPULATOR_MESH_ATTRIBUTES; read_manipulator uses them to look up each attribute's
// name.
enum ManipulatorMeshAttribute : uint32_t { MANIPULATOR_MESH_ATTR_TYPE, MANIPULATOR_MESH_ATTR_MODEL, MANIPULATOR_MESH_ATTR_COUNT };
// Mesh type 0 makes model a Model handle; every other type falls to otherwise and makes it a
// Genmesh handle, for example types 1 and 3.
inline constexpr XmlCase MANIPULATOR_MESH_CASES[] = {
    {.low = MANIPULATOR_MESH_MODEL, .high = MANIPULATOR_MESH_MODEL, .handle = XML_POOL_MODEL},
};
inline constexpr XmlCases MANIPULATOR_MESH_BY_TYPE = {
    .by = MANIPULATOR_MESH_ATTR_TYPE, .cases = MANIPULATOR_MESH_CASES, .otherwise = {.handle = XML_POOL_GENMESH}};
// Both attributes are declared as reals but stored in 8 and 16 bits; read_manipulator truncates
// them toward zero before the cast.
inline constexpr XmlValueRule MANIPULATOR_MESH_ATTRIBUTES[MANIPULATOR_MESH_ATTR_COUNT] = {
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_REAL, .bits = 8, .meaning = "0: model names a Model, else a Genmesh"},
    {.name = "model", .need = XML_NEEDED, .kind = XML_VALUE_REAL, .bits = 16,
     .meaning = "a Model or Genmesh handle (as type says)", .cases = &MANIPULATOR_MESH_BY_TYPE},
};
inline constexpr XmlElementRule MANIPULATOR_MESH_RULES = {
    .name = "manipulator", .label = "manipulator mesh", .attributes = MANIPULATOR_MESH_ATTRIBUTES,
    .summary = "the mesh a manipulator group reads"};
// Read from the group element itself, not from a child, into Manipulator::kind.
inline constexpr XmlValueRule MANIPULATOR_ATTRIBUTES[] = {
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8,
     .meaning = "0 grid, 1 array, 2 wave, 3 scatter over a mesh's vertices, 4 centroid"},
};
enum ManipulatorChild : uint32_t { MANIPULATOR_CHILD_MESH, MANIPULATOR_CHILD_VALUES, MANIPULATOR_CHILD_COUNT };
// The mesh row is taken only for a first child named "manipulator"; then come up to 16 values with
// any extra ignored, as in read_manipulator's loop.
inline constexpr XmlChildRule MANIPULATOR_CHILDREN[MANIPULATOR_CHILD_COUNT] = {
    {.name = MANIPULATOR_MESH_RULES.name, .element = &MANIPULATOR_MESH_RULES, .max = 1, .take = XML_TAKE_UP_TO_MAX,
     .noun = "mesh", .meaning = "optional first child: the mesh the group reads"},
    {.name = nullptr, .element = &ANIM_VALUE_RULES, .max = MAX_MANIPULATOR_VALUES, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_IGNORED, .noun = "value", .meaning = "the group's values, in order"},
};
inline constexpr XmlElementRule MANIPULATOR_RULES = {
    .name = nullptr, .label = "manipulator", .attributes = MANIPULATOR_ATTRIBUTES, .children = MANIPULATOR_CHILDREN,
    .summary = "a manipulator group (any element name): copies or deforms the object"};
// The rows are consumed in order and match read_object's positions: nine transform values at 0..8,
// one child each at 9, 10 and 11, then up to seven groups, after which reading stops.
inline constexpr XmlChildRule OBJECT_CHILDREN[] = {
    {.name = nullptr, .element = &ANIM_VALUE_RULES, .min = SCENE_TRANSFORM_COUNT, .max = SCENE_TRANSFORM_COUNT,
     .take = XML_TAKE_UP_TO_MAX, .noun = "transform value", .detail = "(position, rotation, scale)",
     .missing = "the missing ones read as 0", .positions = OBJECT_TRANSFORM_NAMES,
     .meaning = "position x, y, z; rotation about X, Y, Z (degrees); scale x, y, z"},
    {.name = nullptr, .element = &OBJECT_VISIBILITY_RULES, .max = 1, .take = XML_TAKE_UP_TO_MAX, .noun = "visibility",
     .meaning = "the tenth child"},
    {.name = nullptr, .element = &OBJECT_TIME_SHIFT_RULES, .max = 1, .take = XML_TAKE_UP_TO_MAX, .noun = "time shift",
     .meaning = "the eleventh child"},
    {.name = nullptr, .element = &OBJECT_BILLBOARD_RULES, .max = 1, .take = XML_TAKE_UP_TO_MAX, .noun = "billboard",
     .meaning = "the twelfth child"},
    {.name = nullptr, .element = &MANIPULATOR_RULES, .max = MAX_MANIPULATORS, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_STOP, .noun = "manipulator group", .meaning = "applied in order to the list of copies"},
};
// What an object's attributes are by its type: a mesh object (types 0 and 1)
// uses its mesh and material, a text object (type 2) its font and text.
enum ObjectAttribute : uint32_t {
    // Indices into OBJECT_ATTRIBUTES; read_object reads each attribute by the name in its row.
    OBJECT_ATTR_NAME,
    OBJECT_ATTR_TYPE,
    OBJECT_ATTR_OBJECT,
    OBJECT_ATTR_MATERIAL,
    OBJECT_ATTR_FONT,
    OBJECT_ATTR_TEXT,
    OBJECT_ATTR_COUNT
};
// The type chooses which pool object names: type 0 the models, type 1 the genmeshes; for type 2
// the attribute is unused.
inline constexpr XmlCase OBJECT_MESH_CASES[] = {
    {.low = OBJECT_MODEL, .high = OBJECT_MODEL, .handle = XML_POOL_MODEL},
    {.low = OBJECT_GENMESH, .high = OBJECT_GENMESH, .handle = XML_POOL_GENMESH},
};
inline constexpr XmlCases OBJECT_MESH_BY_TYPE = {
    .by = OBJECT_ATTR_TYPE, .cases = OBJECT_MESH_CASES, .otherwise = {.unused = true}};
// One case covers types 0 and 1, so both mesh types need a Material, and text objects do not.
inline constexpr XmlCase OBJECT_MATERIAL_CASES[] = {
    {.low = OBJECT_MODEL, .high = OBJECT_GENMESH, .handle = XML_POOL_MATERIAL},
};
inline constexpr XmlCases OBJECT_MATERIAL_BY_TYPE = {
    .by = OBJECT_ATTR_TYPE, .cases = OBJECT_MATERIAL_CASES, .otherwise = {.unused = true}};
inline constexpr XmlCase OBJECT_FONT_CASES[] = {
    {.low = OBJECT_TEXT, .high = OBJECT_TEXT, .handle = XML_POOL_FONT},
};
inline constexpr XmlCases OBJECT_FONT_BY_TYPE = {
    .by = OBJECT_ATTR_TYPE, .cases = OBJECT_FONT_CASES, .otherwise = {.unused = true}};
// This case has no handle: text is needed for type 2 only and is read as plain text.
inline constexpr XmlCase OBJECT_TEXT_CASES[] = {
    {.low = OBJECT_TEXT, .high = OBJECT_TEXT},
};
inline constexpr XmlCases OBJECT_TEXT_BY_TYPE = {
    .by = OBJECT_ATTR_TYPE, .cases = OBJECT_TEXT_CASES, .otherwise = {.unused = true}};
inline constexpr XmlValueRule OBJECT_ATTRIBUTES[OBJECT_ATTR_COUNT] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = SCENE_NAME_SIZE, .meaning = "the object's name"},
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 8, .range = &OBJECT_TYPE_RANGE,
     .meaning = "0 a model, 1 a generated mesh, 2 text"},
    {.name = "object", .need = XML_NEEDED_WHEN, .kind = XML_VALUE_INT, .bits = 16,
     .meaning = "types 0 and 1: a Model (type 0) or Genmesh (type 1) handle", .cases = &OBJECT_MESH_BY_TYPE},
    {.name = "material", .need = XML_NEEDED_WHEN, .kind = XML_VALUE_INT, .bits = 16,
     .meaning = "types 0 and 1: the Material", .cases = &OBJECT_MATERIAL_BY_TYPE},
    {.name = "font", .need = XML_NEEDED_WHEN, .kind = XML_VALUE_INT, .bits = 16,
     .meaning = "type 2: the Font", .cases = &OBJECT_FONT_BY_TYPE},
    {.name = "text", .need = XML_NEEDED_WHEN, .kind = XML_VALUE_TEXT, .size = SCENE_TEXT_SIZE,
     .meaning = "type 2: the text (UTF-8, the font's characters)", .cases = &OBJECT_TEXT_BY_TYPE},
};
inline constexpr XmlElementRule OBJECT_RULES = {
    .name = nullptr, .label = "object", .attributes = OBJECT_ATTRIBUTES, .children = OBJECT_CHILDREN,
    .summary = "an object of a scene (any element name): a mesh with a material, or a text"};
// Objects past the small pool's capacity end the list, just as scene_load stops when
// small_pool_add returns 0.
inline constexpr XmlChildRule SCENE_CHILDREN[] = {
    {.name = nullptr, .element = &OBJECT_RULES, .max = SMALL_POOL_CAPACITY, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_STOP, .noun = "object", .meaning = "drawn in order"},
};
inline constexpr XmlValueRule SCENE_ATTRIBUTES[] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = SCENE_NAME_SIZE, .meaning = "the scene's name",
     .names_record = true},
};
inline constexpr XmlElementRule SCENE_RULES = {
    .name = "Scene", .label = "Scene", .attributes = SCENE_ATTRIBUTES, .children = SCENE_CHILDREN,
    .summary = "a list of objects that clips show through a camera", .pool = XML_POOL_SCENE};
// Indices into GLYPH_ATTRIBUTES, which font_load uses for each glyph child.
enum GlyphAttribute : uint32_t {
    GLYPH_ATTR_MODEL,
    GLYPH_ATTR_MATERIAL,
    GLYPH_ATTR_BITMAP,
    GLYPH_ATTR_OFFSET,
    GLYPH_ATTR_WIDTH,
    GLYPH_ATTR_COUNT
};
inline constexpr XmlValueRule GLYPH_ATTRIBUTES[GLYPH_ATTR_COUNT] = {
    {.name = "model", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 16, .handle = XML_POOL_MODEL,
     .meaning = "the glyph's Model (0: the glyph only advances the pen)"},
    {.name = "material", .need = XML_NEEDED, .kind = XML_VALUE_INT, .bits = 16, .handle = XML_POOL_MATERIAL,
     .meaning = "the glyph's Material"},
    {.name = "bitmap", .need = XML_OPTIONAL, .kind = XML_VALUE_INT, .handle = XML_POOL_BITMAP,
     .meaning = "a Bitmap that replaces the material's first texture (0: none)"},
    {.name = "offset", .need = XML_NEEDED, .kind = XML_VALUE_REAL, .meaning = "drawn this far left of the pen"},
    {.name = "width", .need = XML_NEEDED, .kind = XML_VALUE_REAL, .meaning = "how far the pen then advances"},
};
inline constexpr XmlElementRule GLYPH_RULES = {
    .name = nullptr, .label = "glyph", .attributes = GLYPH_ATTRIBUTES, .summary = "a glyph (any element name)"};
// A glyph's index is its child position in the font's fixed character order, so skipping a child
// moves every later glyph onto the wrong character.
inline constexpr XmlChildRule FONT_CHILDREN[] = {
    {.name = nullptr, .element = &GLYPH_RULES, .min = FONT_GLYPH_COUNT, .max = FONT_GLYPH_COUNT, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_IGNORED, .noun = "glyph", .missing = "the missing ones draw nothing and do not advance",
     .meaning = "the glyphs in the font's fixed character order"},
};
inline constexpr XmlValueRule FONT_ATTRIBUTES[] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = SCENE_NAME_SIZE, .meaning = "the font's name",
     .names_record = true},
};
inline constexpr XmlElementRule FONT_RULES = {
    .name = "Font", .label = "Font", .attributes = FONT_ATTRIBUTES, .children = FONT_CHILDREN,
    .summary = "the glyphs text objects are drawn with", .pool = XML_POOL_FONT};
static_assert(xml_rows_complete(MANIPULATOR_MESH_ATTRIBUTES) && xml_rows_complete(MANIPULATOR_CHILDREN) &&
              xml_rows_complete(OBJECT_ATTRIBUTES) && xml_rows_complete(GLYPH_ATTRIBUTES));

// One group of copies or deformations applied to an object; values[j] is a plain number unless bit
// j of dynamic_bits marks it as a Variable.
struct Manipulator {
    uint8_t kind;
    uint16_t mesh;         // 0 = none
    uint8_t mesh_kind;     // MANIPULATOR_MESH_*
    uint8_t dynamic_bits[MAX_MANIPULATOR_VALUES / 8];  // value j: bit 7 - j%8 of byte j/8
    AnimValue values[MAX_MANIPULATOR_VALUES];
};

// kind chooses which fields count: mesh and material for kinds 0 and 1, font and text for kind 2.
struct SceneObject {
    char name[SCENE_NAME_SIZE];
    uint8_t kind;          // OBJECT_*
    uint16_t mesh;         // in models (kind 0) or genmeshes
    uint16_t material;
    AnimValue transform[SCENE_TRANSFORM_COUNT];
    // Bits 0..8 mark dynamic transform values and bit 9 (OBJECT_BILLBOARD) the billboard switch;
    // read_object sets no other bits.
    uint16_t dynamic_flags;
    uint16_t font;
    char text[SCENE_TEXT_SIZE];   // not terminated when 32 bytes long
    uint16_t visibility;   // Variable handle, 0 = always visible
    float time_shift;      // hundredths of a second
    // Number of leading entries of manipulators in use, at most MAX_MANIPULATORS.
    uint8_t manipulator_count;
    Manipulator manipulators[MAX_MANIPULATORS];
};

// scene_load creates the objects pool, and scene_release destroys it.
struct Scene {
    char name[SCENE_NAME_SIZE];
    SmallHandlePool* objects;   // SceneObject, document order, owned
};

// Parallel arrays indexed by glyph position: index k holds the k-th child of the Font element.
struct Font {
    char name[SCENE_NAME_SIZE];
    uint16_t glyph_meshes[FONT_GLYPH_COUNT];     // in models, 0 = advance only
    uint16_t glyph_materials[FONT_GLYPH_COUNT];
    int32_t glyph_bitmaps[FONT_GLYPH_COUNT];     // 0 = none
    float glyph_offsets[FONT_GLYPH_COUNT];
    float glyph_widths[FONT_GLYPH_COUNT];
};

// j must be below MAX_MANIPULATOR_VALUES. For j = 10 this reads byte 1 with shift 7 - 2 = 5, so
// bit 0x20, the same bit read_manipulator sets with 0x80 >> 2.
inline bool manipulator_value_dynamic(const Manipulator* manipulator, uint32_t j) {
    return (manipulator->dynamic_bits[j / 8] >> (7 - j % 8)) & 1u;
}

// "Scene" element: a new Scene in demo->scenes with one object per child.
// Objects past the 255th, manipulator groups past the 7th and values past the
// 16th are ignored; nothing is created when the pool is full.
void scene_load(Demo* demo, const XmlNode* element);

// "Font" element: a new Font in demo->fonts; children past the 87th are
// ignored, glyphs without a child stay 0.
void font_load(Demo* demo, const XmlNode* element);

// Frees the object list. Safe on a zeroed record.
void scene_release(Scene* scene);
