// AnimValue: the 32-bit value cell used by every animated field of the demo
// records (materials, objects, cameras, lights, generated meshes, effects).
// A cell holds either a constant float or a Variable handle; which one is told
// by a dynamic bit kept in the owning record. Also the one reader of a value
// element (<any type="..." value="..."/>) that every handler uses.
// Depends on the Variable record and the handle pool.
#pragma once
#include <cstdint>

#include "demo/variable.h"
#include "storage/pool.h"
#include "storage/xml_rules.h"

struct XmlNode;

union AnimValue {
    float value;        // static cell: the constant
    uint32_t variable;  // dynamic cell: Variable handle, stored as read
};
static_assert(sizeof(AnimValue) == 4, "AnimValue is one 32-bit cell");

inline AnimValue anim_constant(float value) {
    AnimValue cell;
    cell.value = value;
    return cell;
}

inline AnimValue anim_variable(uint32_t handle) {
    AnimValue cell;
    cell.variable = handle;
    return cell;
}

// The value of a dynamic cell: its Variable at `time`. A handle that names no
// Variable reads as 0, like any other absent value of a document.
inline float anim_dynamic_value(AnimValue cell, const HandlePool* variables, uint32_t time) {
    Variable* variable = pool_get<Variable>(variables, cell.variable);
    return variable ? variable_evaluate(variable, time) : 0.0f;
}

// The value of a cell: the constant of a static cell, or the Variable's value
// at `time` for a dynamic one. `variables` is only touched for dynamic cells.
inline float anim_value(const AnimValue& cell, bool dynamic, const HandlePool* variables, uint32_t time) {
    return dynamic ? anim_dynamic_value(cell, variables, time) : cell.value;
}

// Which "type" word of a value element decides.
enum AnimTypeRule : uint8_t {
    ANIM_DYNAMIC_WORD = 0,   // only "dynamic" makes the value dynamic (objects, lights, cameras)
    ANIM_STATIC_WORD = 1,    // only "static" makes it static (material colours, line width, fog)
};

// A value element: its "value" read as a Variable handle when the element is
// dynamic by `rule`, else as a float. `dynamic` tells which.
AnimValue anim_read(const XmlNode* element, AnimTypeRule rule, bool* dynamic);

// What a value element holds, as anim_read reads it. The words a "type" may
// be; which of them makes the value dynamic is the reader's AnimTypeRule.
inline constexpr const char* ANIM_TYPE_WORDS[] = {"static", "dynamic"};
inline constexpr XmlWords ANIM_TYPE_TEXTS = {.words = ANIM_TYPE_WORDS, .otherwise = nullptr};
inline constexpr XmlValueRule ANIM_VALUE_ATTRIBUTES[] = {
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .words = &ANIM_TYPE_TEXTS, .absent = "static",
     .meaning = "dynamic: the value is a Variable; static: a number (any other word reads as static)"},
    {.name = "value", .need = XML_NEEDED, .kind = XML_VALUE_REAL,
     .meaning = "the number, or the Variable's handle when dynamic"},
};
inline constexpr XmlElementRule ANIM_VALUE_RULES = {
    .name = nullptr, .label = "value", .attributes = ANIM_VALUE_ATTRIBUTES,
    .summary = "an animated value (any element name): a number, or a Variable read at the time drawn"};
