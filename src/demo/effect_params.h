// The parameter values of an effect texture: its parameter Variables
// evaluated for the load-time image and for per-frame refreshes. The image
// generation itself (gen/effect) only sees the numbers.
#pragma once
#include <cstdint>

#include "gen/effect.h"

struct Demo;
struct HandlePool;
struct RenderCaps;
struct XmlNode;

// Value of a parameter's Variable at `time`; a handle naming no Variable, or
// no Variable pool, gives 0.
float effect_param_value(const HandlePool* variables, uint16_t handle, uint32_t time);
// The values for the image at time 0: every leading non-zero handle is
// evaluated, the first three are kept.
void effect_load_params(const Effect2D* effect, const HandlePool* variables, float params[EFFECT_PARAM_COUNT]);
// The "Effect2D" element: the record added to the Demo's effect pool, its
// parameters evaluated at time 0, its first image made.
void effect_element_load(Demo* demo, const XmlNode* element, const RenderCaps* caps);
// Regenerates the image for `time` from its Variables unless it was already
// made for that time (nothing is evaluated then).
void effect_refresh(Effect2D* effect, const HandlePool* variables, uint32_t time, bool use_pbo);
