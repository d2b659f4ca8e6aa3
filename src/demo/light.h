// Lights: ambient colour, diffuse colour and position as nine animated values.
// Lighting, fog colours and clip clear colours read them. Owns the Light record
// and its "Light" element handler. Depends on AnimValue, the Demo record and
// the XML tree.
#pragma once
#include <cstdint>

#include "demo/anim.h"

struct Demo;
struct XmlNode;

constexpr uint32_t LIGHT_GROUPS = 3;         // ambient, diffuse, position
constexpr uint32_t LIGHT_GROUP_VALUES = 3;
constexpr uint32_t LIGHT_VALUE_COUNT = LIGHT_GROUPS * LIGHT_GROUP_VALUES;
constexpr uint32_t LIGHT_NAME_SIZE = 32;
// First value of each group of three in Light::values.
constexpr uint32_t LIGHT_AMBIENT = 0;    // red, green, blue
constexpr uint32_t LIGHT_DIFFUSE = 3;    // red, green, blue
constexpr uint32_t LIGHT_POSITION = 6;   // x, y, z

// What the "Light" handler reads: its first three children are the groups,
// the first three children of each its values.
inline constexpr const char* LIGHT_GROUP_NAMES[LIGHT_GROUPS] = {"ambient", "diffuse", "position"};
inline constexpr XmlChildRule LIGHT_GROUP_CHILDREN[] = {
    {.name = nullptr, .element = &ANIM_VALUE_RULES, .min = LIGHT_GROUP_VALUES, .max = LIGHT_GROUP_VALUES,
     .take = XML_TAKE_ALL, .extra = XML_EXTRA_UNREAD, .noun = "value", .missing = "the missing ones read as 0",
     .meaning = "red, green, blue; or x, y, z in world space"},
};
inline constexpr XmlElementRule LIGHT_GROUP_RULES = {
    .name = nullptr, .label = "Light group", .children = LIGHT_GROUP_CHILDREN,
    .summary = "three values (any element name)"};
enum LightAttribute : uint32_t { LIGHT_ATTR_NAME, LIGHT_ATTR_COUNT };
inline constexpr XmlValueRule LIGHT_ATTRIBUTES[LIGHT_ATTR_COUNT] = {
    {.name = "name", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .size = LIGHT_NAME_SIZE, .meaning = "the light's name",
     .names_record = true},
};
inline constexpr XmlChildRule LIGHT_CHILDREN[] = {
    {.name = nullptr, .element = &LIGHT_GROUP_RULES, .min = LIGHT_GROUPS, .max = LIGHT_GROUPS, .take = XML_TAKE_ALL,
     .extra = XML_EXTRA_UNREAD, .noun = "group", .detail = "(ambient, diffuse, position)",
     .missing = "the missing values read as 0", .positions = LIGHT_GROUP_NAMES,
     .meaning = "the ambient colour, the diffuse colour, the position"},
};
inline constexpr XmlElementRule LIGHT_RULES = {
    .name = "Light", .label = "Light", .attributes = LIGHT_ATTRIBUTES, .children = LIGHT_CHILDREN,
    .summary = "a light: materials light with it, fog and clip clear colours take its diffuse colour",
    .pool = XML_POOL_LIGHT};

struct Light {
    char name[LIGHT_NAME_SIZE];
    AnimValue values[LIGHT_VALUE_COUNT];
    uint16_t dynamic_flags;   // bit k set when values[k] holds a Variable handle
};

// "Light" element: appends one Light to demo->lights (nothing when the pool is
// full). Missing groups or values stay 0 and static.
void light_load(Demo* demo, const XmlNode* element);

inline bool light_value_dynamic(const Light* light, uint32_t k) {
    return (light->dynamic_flags >> k) & 1u;
}

// Value k of the light at `time`.
inline float light_value(const Light* light, uint32_t k, const HandlePool* variables, uint32_t time) {
    return anim_value(light->values[k], light_value_dynamic(light, k), variables, time);
}

// All nine values of the light at `time`, in record order.
inline void light_evaluate(const Light* light, const HandlePool* variables, uint32_t time,
                           float out[LIGHT_VALUE_COUNT]) {
    for (uint32_t k = 0; k < LIGHT_VALUE_COUNT; ++k) out[k] = light_value(light, k, variables, time);
}
