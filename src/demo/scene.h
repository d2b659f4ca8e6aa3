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

constexpr uint32_t SCENE_NAME_SIZE = 32;
constexpr uint32_t SCENE_TEXT_SIZE = 32;
constexpr uint32_t SCENE_TRANSFORM_COUNT = 9;   // position xyz, rotation xyz, scale xyz
constexpr uint32_t MAX_MANIPULATORS = 7;
constexpr uint32_t MAX_MANIPULATOR_VALUES = 16;
constexpr uint32_t FONT_GLYPH_COUNT = 87;

// SceneObject::kind
enum : uint8_t {
    OBJECT_MODEL = 0,
    OBJECT_GENMESH = 1,
    OBJECT_TEXT = 2,
};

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
constexpr uint32_t OBJECT_CHILD_FIRST_MANIPULATOR = 12;

struct Manipulator {
    uint8_t kind;
    uint16_t mesh;         // 0 = none
    uint8_t mesh_kind;     // MANIPULATOR_MESH_*
    uint8_t dynamic_bits[MAX_MANIPULATOR_VALUES / 8];  // value j: bit 7 - j%8 of byte j/8
    AnimValue values[MAX_MANIPULATOR_VALUES];
};

struct SceneObject {
    char name[SCENE_NAME_SIZE];
    uint8_t kind;          // OBJECT_*
    uint16_t mesh;         // in models (kind 0) or genmeshes
    uint16_t material;
    AnimValue transform[SCENE_TRANSFORM_COUNT];
    uint16_t dynamic_flags;
    uint16_t font;
    char text[SCENE_TEXT_SIZE];   // not terminated when 32 bytes long
    uint16_t visibility;   // Variable handle, 0 = always visible
    float time_shift;      // hundredths of a second
    uint8_t manipulator_count;
    Manipulator manipulators[MAX_MANIPULATORS];
};

struct Scene {
    char name[SCENE_NAME_SIZE];
    SmallHandlePool* objects;   // SceneObject, document order, owned
};

struct Font {
    char name[SCENE_NAME_SIZE];
    uint16_t glyph_meshes[FONT_GLYPH_COUNT];     // in models, 0 = advance only
    uint16_t glyph_materials[FONT_GLYPH_COUNT];
    int32_t glyph_bitmaps[FONT_GLYPH_COUNT];     // 0 = none
    float glyph_offsets[FONT_GLYPH_COUNT];
    float glyph_widths[FONT_GLYPH_COUNT];
};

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
