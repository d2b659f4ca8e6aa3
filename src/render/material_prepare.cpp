// Load-time preparation of a material for drawing: the fixed-function pass
// plan when the run draws without shaders, the generated or the document's
// GLSL program when it uses them.
// Depends on: demo/material.h, render/material_state.h (pass_plan_build),
// render/shader_gen.h (generation, sharing and building of programs).
#include "render/material_prepare.h"

#include "demo/demo.h"
#include "demo/material.h"
#include "platform/caps.h"
#include "render/material_state.h"
#include "render/shader_gen.h"

void material_prepare(Demo* demo, Material* material, bool use_shaders, const RenderCaps* caps) {
    if (!material || !caps) return;
    if (!use_shaders) {
        pass_plan_build(material, caps);
        return;
    }
    if (!demo) return;
    if (material->enable_glsl != 0) {
        program_build(material, PROGRAM_OWN);
        return;
    }
    // Identical generated programs are compiled once: a later material uses
    // the first one's program.
    shader_generate(material, demo->lights, demo->texture_refs);
    material->generated_program->shared_from = program_find_shared(demo->materials, material);
    if (material->generated_program->shared_from == 0) program_build(material, PROGRAM_GENERATED);
}
