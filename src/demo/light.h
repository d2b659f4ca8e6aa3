// Lights: ambient colour, diffuse colour and position as nine animated values.
// Lighting, fog colours and clip clear colours read them. Owns the Light record
// and its "Light" element handler. Depends on AnimValue, the Demo record and
// the XML tree.
#pragma once
#include <cstdint>

#include "demo/anim.h"

struct Demo;
struct XmlNode;

constexpr uint32_t LIGHT_VALUE_COUNT = 9;
constexpr uint32_t LIGHT_NAME_SIZE = 32;
// First value of each group of three in Light::values.
constexpr uint32_t LIGHT_AMBIENT = 0;    // red, green, blue
constexpr uint32_t LIGHT_DIFFUSE = 3;    // red, green, blue
constexpr uint32_t LIGHT_POSITION = 6;   // x, y, z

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
