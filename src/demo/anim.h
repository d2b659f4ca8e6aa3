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

// What a value element holds, as anim_read reads it: the words a "type" may
// be, and the attributes of every value element (these, the material's and
// the field of view's) in this order. Which word makes the value a Variable
// is its rules' value case.
enum AnimTypeWord : uint32_t { ANIM_WORD_STATIC, ANIM_WORD_DYNAMIC, ANIM_WORD_COUNT };
inline constexpr const char* ANIM_TYPE_WORDS[ANIM_WORD_COUNT] = {"static", "dynamic"};
inline constexpr XmlWords ANIM_TYPE_TEXTS = {.words = ANIM_TYPE_WORDS, .otherwise = nullptr};
enum AnimAttribute : uint32_t { ANIM_ATTR_TYPE, ANIM_ATTR_VALUE, ANIM_ATTR_COUNT };
// Only "dynamic" makes the value a Variable (objects, lights, cameras).
inline constexpr XmlCase ANIM_DYNAMIC_CASES[] = {
    {.word = ANIM_TYPE_WORDS[ANIM_WORD_DYNAMIC], .handle = XML_POOL_VARIABLE, .kind = XML_VALUE_INT},
};
inline constexpr XmlCases ANIM_VALUE_CASES = {.by = ANIM_ATTR_TYPE, .cases = ANIM_DYNAMIC_CASES, .otherwise = {}};
inline constexpr XmlValueRule ANIM_VALUE_ATTRIBUTES[ANIM_ATTR_COUNT] = {
    {.name = "type", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .words = &ANIM_TYPE_TEXTS,
     .absent = ANIM_TYPE_WORDS[ANIM_WORD_STATIC],
     .meaning = "dynamic: the value is a Variable; static: a number (any other word reads as static)"},
    {.name = "value", .need = XML_NEEDED, .kind = XML_VALUE_REAL,
     .meaning = "the number, or the Variable's handle when dynamic", .cases = &ANIM_VALUE_CASES},
};
inline constexpr XmlElementRule ANIM_VALUE_RULES = {
    .name = nullptr, .label = "value", .attributes = ANIM_VALUE_ATTRIBUTES,
    .summary = "an animated value (any element name): a number, or a Variable read at the time drawn"};
static_assert(xml_rows_complete(ANIM_VALUE_ATTRIBUTES));

// A value element read by its rules (ANIM_VALUE_RULES, or another element
// rule with the same attributes): the case its type picks among the value
// cases, and its "value" into `cell` as that case says: a Variable handle
// when the case names the Variables, else a number; nothing when the case
// does not read it.
const XmlCase& anim_read_case(const XmlNode* element, const XmlElementRule& rules, AnimValue* cell);
// The same for a value that is always read; `dynamic` tells a Variable.
inline AnimValue anim_read(const XmlNode* element, const XmlElementRule& rules, bool* dynamic) {
    AnimValue cell = anim_constant(0.0f);
    *dynamic = anim_read_case(element, rules, &cell).handle == XML_POOL_VARIABLE;
    return cell;
}
