// Load-time preparation of a Material for drawing: the pass plan without
// shaders, the generated or document program with them.
#pragma once

struct Demo;
struct Material;
struct RenderCaps;

void material_prepare(Demo* demo, Material* material, bool use_shaders, const RenderCaps* caps);
