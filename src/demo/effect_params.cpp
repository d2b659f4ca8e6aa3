// Effect parameter evaluation. Depends on: gen/effect, demo/variable, storage/pool.
#include "demo/effect_params.h"

#include "demo/demo.h"
#include "demo/variable.h"
#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"

// Handle 0 means no Variable, so it and a missing pool return 0 before any lookup; a handle that
// pool_get cannot resolve also gives 0.
float effect_param_value(const HandlePool* variables, uint16_t handle, uint32_t time) {
    if (handle == 0 || !variables) return 0.0f;
    Variable* variable = pool_get<Variable>(variables, handle);
    return variable ? variable_evaluate(variable, time) : 0.0f;
}

void effect_load_params(const Effect2D* effect, const HandlePool* variables, float params[EFFECT_PARAM_COUNT]) {
    // All slots start at 0, so slots with no Variable read 0.
    for (uint32_t i = 0; i < EFFECT_PARAM_COUNT; ++i) params[i] = 0.0f;
    // Stops at the first zero handle: with param_vars {5, 0, 7} only handle 5 is evaluated, at
    // time 0.
    for (uint32_t i = 0; i < EFFECT_PARAM_VARS && effect->param_vars[i] != 0; ++i) {
        const float value = effect_param_value(variables, effect->param_vars[i], 0);
        // Handles past EFFECT_PARAM_COUNT are still evaluated but their values are dropped.
        if (i < EFFECT_PARAM_COUNT) params[i] = value;
    }
}

void effect_element_load(Demo* demo, const XmlNode* element, const RenderCaps* caps) {
    Effect2D* effect = effect_load(demo->effects2d, element);
    if (!effect) return;   // pool full: the element is dropped
    float params[EFFECT_PARAM_COUNT];
    effect_load_params(effect, demo->variables, params);
    effect_start(effect, params, caps);
}

void effect_refresh(Effect2D* effect, const HandlePool* variables, uint32_t time, bool use_pbo) {
    // A current image skips all evaluation; a zero handle inside the counted range reads 0 here
    // instead of ending the loop, and slots past effect_update_param_count stay 0 from the
    // initialiser.
    if (effect_is_current(effect, time)) return;
    float params[EFFECT_PARAM_COUNT] = {};
    const uint32_t evaluated = effect_update_param_count(effect);
    for (uint32_t i = 0; i < evaluated; ++i) params[i] = effect_param_value(variables, effect->param_vars[i], time);
    effect_update(effect, params, time, use_pbo);
}
