// Fixed-function material state, texture resolution and the pass plan. The
// browser build has no fixed-function pipeline: its part is desktop only.
// Depends on: render/material_state.h, demo/light.h (Light values),
// gen/effect.h (Effect2D refresh), gen/procedural.h, render/transforms.h,
// GLEW. The combiner settings are constant tables, so applying a material
// only evaluates its animated values and issues GL calls.
#include "render/material_state.h"

#include "platform/gl.h"

#include "demo/demo.h"
#include "demo/effect_params.h"
#include "demo/light.h"
#include "gen/effect.h"
#include "gen/procedural.h"
#include "platform/caps.h"
#include "render/transforms.h"
#include "storage/pool.h"

// Per-unit coordinate sources of the mesh being drawn, as buffer names or client arrays. They are
// filled by texcoord_sources_set before a material is applied and read by both the fixed and the
// shader paths.
TexCoordSources texcoord_sources;

namespace {

// Texture 0 on the 2D target: the result for any slot that is unset or does not resolve.
constexpr ResolvedTexture NO_TEXTURE = {0, GL_TEXTURE_2D};

struct BlendSetting {
    GLenum equation;
    GLenum source;
    GLenum destination;
};

// Indexed by blend_function code, in the order given by the row comments. The subtract row uses
// reverse subtraction, giving destination − source × source alpha.
constexpr BlendSetting BLEND_TABLE[] = {
    {GL_FUNC_ADD_EXT, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},             // BLEND_ALPHA
    {GL_FUNC_ADD_EXT, GL_ONE, GL_ONE},                                   // BLEND_ADD
    {GL_FUNC_ADD_EXT, GL_ONE, GL_ZERO},                                  // BLEND_OPAQUE
    {GL_FUNC_ADD_EXT, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},                   // BLEND_PREMULTIPLIED
    {GL_FUNC_REVERSE_SUBTRACT_EXT, GL_SRC_ALPHA, GL_ONE},                // BLEND_SUBTRACT
};
// Blend codes at or above this count are ignored by material_blend_apply, which then leaves
// blending as it was.
constexpr uint32_t BLEND_CODE_COUNT = sizeof BLEND_TABLE / sizeof BLEND_TABLE[0];

#if TAV_DESKTOP_GL
// The fixed-function pipeline: desktop OpenGL only.
constexpr uint32_t COLOR_COMPONENTS = 4;
constexpr float OPAQUE_ALPHA = 1.0f;
constexpr float TEXTURE_CENTRE = 0.5f;
constexpr GLint TEXCOORD_COMPONENTS = 2;
constexpr uint8_t TEXTURE_UNIT_1 = 1;
constexpr GLfloat FOG_WHITE[COLOR_COMPONENTS] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat ENV_WHITE[COLOR_COMPONENTS] = {1.0f, 1.0f, 1.0f, 1.0f};

// fogtype codes with a hint.
constexpr uint8_t FOG_FASTEST = 1;
constexpr uint8_t FOG_NICEST = 2;

// One GL_COMBINE setting: the RGB function with up to three sources and their
// operands, the alpha function with its sources (operands always source alpha).
constexpr uint32_t COMBINE_MAX_ARGS = 3;
// rgb_args and alpha_args say how many of the three source slots are written; the slots beyond
// them keep the unit's earlier settings.
struct CombineSetting {
    GLenum rgb_function;
    uint8_t rgb_args;
    GLenum rgb_sources[COMBINE_MAX_ARGS];
    GLenum rgb_operands[COMBINE_MAX_ARGS];
    GLenum alpha_function;
    uint8_t alpha_args;
    GLenum alpha_sources[COMBINE_MAX_ARGS];
};

constexpr GLenum PRIM = GL_PRIMARY_COLOR;
constexpr GLenum TEX = GL_TEXTURE;
constexpr GLenum PREV = GL_PREVIOUS;
constexpr GLenum COLOR = GL_SRC_COLOR;
constexpr GLenum ALPHA = GL_SRC_ALPHA;

// Unit 0 settings, indexed by function[0]: modulate colour and alpha by the primary colour;
// modulate colour with texture alpha; texture alone; primary plus texture.
constexpr CombineSetting UNIT0_COMBINE[COMBINE_UNIT0_COUNT] = {
    {GL_MODULATE, 2, {PRIM, TEX, 0}, {COLOR, COLOR, 0}, GL_MODULATE, 2, {PRIM, TEX, 0}},
    {GL_MODULATE, 2, {PRIM, TEX, 0}, {COLOR, COLOR, 0}, GL_REPLACE, 1, {TEX, 0, 0}},
    {GL_REPLACE, 1, {TEX, 0, 0}, {COLOR, 0, 0}, GL_REPLACE, 1, {TEX, 0, 0}},
    {GL_ADD, 2, {PRIM, TEX, 0}, {COLOR, COLOR, 0}, GL_ADD, 2, {PRIM, TEX, 0}},
};

// Unit 1 settings, indexed by function[1], combine the texture with the previous unit's result.
// GL_INTERPOLATE computes tex × a + prev × (1 − a), where a is the primary colour in the fourth
// row and the primary alpha in the fifth. The last row keeps the previous alpha.
constexpr CombineSetting UNIT1_COMBINE[COMBINE_UNIT1_COUNT] = {
    {GL_ADD, 2, {TEX, PREV, 0}, {COLOR, COLOR, 0}, GL_REPLACE, 1, {TEX, 0, 0}},
    {GL_MODULATE, 2, {PREV, TEX, 0}, {COLOR, COLOR, 0}, GL_REPLACE, 1, {TEX, 0, 0}},
    {GL_DOT3_RGB, 2, {TEX, PREV, 0}, {COLOR, COLOR, 0}, GL_REPLACE, 1, {TEX, 0, 0}},
    {GL_INTERPOLATE, 3, {TEX, PREV, PRIM}, {COLOR, COLOR, COLOR}, GL_REPLACE, 1, {TEX, 0, 0}},
    {GL_INTERPOLATE, 3, {TEX, PREV, PRIM}, {COLOR, COLOR, ALPHA}, GL_REPLACE, 1, {TEX, 0, 0}},
    {GL_ADD, 2, {TEX, PREV, 0}, {COLOR, COLOR, 0}, GL_REPLACE, 1, {PREV, 0, 0}},
};

// Environment names for argument positions 0–2, so combine_apply can loop over a setting's
// arguments.
constexpr GLenum SOURCE_RGB[COMBINE_MAX_ARGS] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
constexpr GLenum OPERAND_RGB[COMBINE_MAX_ARGS] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
constexpr GLenum SOURCE_ALPHA[COMBINE_MAX_ARGS] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA};
constexpr GLenum OPERAND_ALPHA[COMBINE_MAX_ARGS] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA,
                                                    GL_OPERAND2_ALPHA};

inline void env_i(GLenum name, GLenum value) {
    glTexEnvi(GL_TEXTURE_ENV, name, static_cast<GLint>(value));
}

// Switches the active unit to GL_COMBINE and writes the setting's functions, sources and operands;
// every alpha operand is GL_SRC_ALPHA.
void combine_apply(const CombineSetting& s) {
    env_i(GL_TEXTURE_ENV_MODE, GL_COMBINE);
    env_i(GL_COMBINE_RGB, s.rgb_function);
    for (uint32_t k = 0; k < s.rgb_args; ++k) {
        env_i(SOURCE_RGB[k], s.rgb_sources[k]);
        env_i(OPERAND_RGB[k], s.rgb_operands[k]);
    }
    env_i(GL_COMBINE_ALPHA, s.alpha_function);
    for (uint32_t k = 0; k < s.alpha_args; ++k) {
        env_i(SOURCE_ALPHA[k], s.alpha_sources[k]);
        env_i(OPERAND_ALPHA[k], GL_SRC_ALPHA);
    }
}

// Unit 2: texture x primary + previous, by the best combiner the run has.
// Alpha is left as it was.
void combine_unit2(const RenderCaps* caps) {
    // Checks NV before ATI, so a run with both takes the four-input path.
    if (caps->nv_combine4) {
        // s0*s1 + s2*s3 with s3 the constant white: tex*prim + prev.
        env_i(GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
        env_i(GL_COMBINE_RGB, GL_ADD);
        env_i(GL_SOURCE0_RGB, TEX);
        env_i(GL_SOURCE1_RGB, PRIM);
        env_i(GL_SOURCE2_RGB, PREV);
        // GL_CONSTANT reads the environment colour, set to white just below. With its operand
        // taken as alpha, s3 is 1, so the result is tex × prim + prev × 1.
        env_i(GL_SOURCE3_RGB_NV, GL_CONSTANT);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, ENV_WHITE);
        env_i(GL_OPERAND0_RGB, COLOR);
        env_i(GL_OPERAND1_RGB, COLOR);
        env_i(GL_OPERAND2_RGB, COLOR);
        env_i(GL_OPERAND3_RGB_NV, ALPHA);
    } else if (caps->ati_combine3) {
        // s0*s2 + s1: tex*prim + prev.
        env_i(GL_TEXTURE_ENV_MODE, GL_COMBINE);
        env_i(GL_COMBINE_RGB, GL_MODULATE_ADD_ATI);
        env_i(GL_SOURCE0_RGB, TEX);
        env_i(GL_SOURCE1_RGB, PREV);
        env_i(GL_SOURCE2_RGB, PRIM);
        env_i(GL_OPERAND0_RGB, COLOR);
        env_i(GL_OPERAND1_RGB, COLOR);
        env_i(GL_OPERAND2_RGB, COLOR);
    } else {
        // Without a three-input combiner the primary colour is not applied.
        env_i(GL_TEXTURE_ENV_MODE, GL_COMBINE);
        env_i(GL_COMBINE_RGB, GL_ADD);
        env_i(GL_SOURCE0_RGB, TEX);
        env_i(GL_SOURCE1_RGB, PREV);
        env_i(GL_OPERAND0_RGB, COLOR);
        env_i(GL_OPERAND1_RGB, COLOR);
    }
}

// Unit 0 and unit 1 take table rows, and codes past a table's end are ignored. Any other unit
// accepts only COMBINE2_MODULATE_ADD; other codes leave that unit's environment unchanged.
void combine_select(uint8_t unit, uint8_t function, const RenderCaps* caps) {
    if (unit == 0) {
        if (function < COMBINE_UNIT0_COUNT) combine_apply(UNIT0_COMBINE[function]);
    } else if (unit == TEXTURE_UNIT_1) {
        if (function < COMBINE_UNIT1_COUNT) combine_apply(UNIT1_COMBINE[function]);
    } else if (function == COMBINE2_MODULATE_ADD) {
        combine_unit2(caps);
    }
}

inline float material_value(const Material* m, const AnimValue& cell, uint32_t which, const HandlePool* variables,
                            uint32_t time) {
    return anim_value(cell, m->dynamic_switches[which] != 0, variables, time);
}

// Ambient, diffuse and position of `light` onto GL light `gl_light`.
void light_apply(GLenum gl_light, const Light* light, const HandlePool* variables, uint32_t time) {
    float v[LIGHT_VALUE_COUNT];
    light_evaluate(light, variables, time, v);
    // w = 1 makes these positional lights. GL transforms the position by the modelview current at
    // this call.
    const GLfloat position[COLOR_COMPONENTS] = {v[LIGHT_POSITION], v[LIGHT_POSITION + 1], v[LIGHT_POSITION + 2],
                                                1.0f};
    const GLfloat ambient[COLOR_COMPONENTS] = {v[LIGHT_AMBIENT], v[LIGHT_AMBIENT + 1], v[LIGHT_AMBIENT + 2],
                                               OPAQUE_ALPHA};
    const GLfloat diffuse[COLOR_COMPONENTS] = {v[LIGHT_DIFFUSE], v[LIGHT_DIFFUSE + 1], v[LIGHT_DIFFUSE + 2],
                                               OPAQUE_ALPHA};
    glLightfv(gl_light, GL_POSITION, position);
    glLightfv(gl_light, GL_AMBIENT, ambient);
    glLightfv(gl_light, GL_DIFFUSE, diffuse);
}

// Lighting depends on light1 alone. Without it, lighting is off and light2 is not looked at; with
// it, light2 adds a second light or is switched off.
void lights_apply(const Material* m, const Demo* demo, uint32_t time) {
    // A light handle that names no Light counts as no light.
    const Light* light1 = pool_get<Light>(demo->lights, static_cast<uint32_t>(m->light1));
    if (!light1) {
        glDisable(GL_LIGHTING);
        return;
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);   // light 0 is never used
    light_apply(GL_LIGHT1, light1, demo->variables, time);
    const Light* light2 = pool_get<Light>(demo->lights, static_cast<uint32_t>(m->light2));
    if (light2) {
        glEnable(GL_LIGHT2);
        light_apply(GL_LIGHT2, light2, demo->variables, time);
    } else {
        glDisable(GL_LIGHT2);
    }
}

void fog_apply(const Material* m, const Demo* demo, uint32_t time) {
    // Any non-zero fogtype gives linear fog. Only codes 1 and 2 set a hint, and other codes keep
    // the previous hint.
    if (m->fogtype == 0) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    if (m->fogtype == FOG_FASTEST) glHint(GL_FOG_HINT, GL_FASTEST);
    else if (m->fogtype == FOG_NICEST) glHint(GL_FOG_HINT, GL_NICEST);
    // Fog colour: the diffuse colour of the fogcolor light; white without one.
    const Light* light = pool_get<Light>(demo->lights, static_cast<uint32_t>(m->fogcolor));
    if (light) {
        const GLfloat color[COLOR_COMPONENTS] = {light_value(light, LIGHT_DIFFUSE, demo->variables, time),
                                                 light_value(light, LIGHT_DIFFUSE + 1, demo->variables, time),
                                                 light_value(light, LIGHT_DIFFUSE + 2, demo->variables, time),
                                                 OPAQUE_ALPHA};
        glFogfv(GL_FOG_COLOR, color);
    } else {
        glFogfv(GL_FOG_COLOR, FOG_WHITE);
    }
    glFogf(GL_FOG_START, material_value(m, m->fogstart, MATERIAL_FOGSTART, demo->variables, time));
    glFogf(GL_FOG_END, material_value(m, m->fogend, MATERIAL_FOGEND, demo->variables, time));
}

// Both selectors are needed: texture enables, bindings and environment follow the active unit,
// while the coordinate array state follows the client-active unit.
void unit_select(uint8_t unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glClientActiveTexture(GL_TEXTURE0 + unit);
}

// Applies to the unit selected by unit_select; turns off both targets and the coordinate array, so
// an unused unit contributes nothing.
void unit_disable() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Points the unit's coordinate array at the mesh's set for this unit. Without
// a set (a mesh with fewer coordinates than the material asks for) the array
// stays off rather than letting the draw read from address 0.
void texcoord_array_apply(uint8_t unit, const RenderCaps* caps) {
    // With buffer objects, the buffer is left bound to GL_ARRAY_BUFFER after the pointer is set.
    if (caps->vbo) {
        const uint32_t buffer = texcoord_sources.buffers[unit];
        if (buffer == 0) {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            return;
        }
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glTexCoordPointer(TEXCOORD_COMPONENTS, GL_FLOAT, 0, nullptr);
    } else {
        const float* array = texcoord_sources.arrays[unit];
        if (!array) {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            return;
        }
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(TEXCOORD_COMPONENTS, GL_FLOAT, 0, array);
    }
}

// Unknown cgenmode codes change neither texture generation nor the coordinate array.
void texgen_apply(uint8_t cgenmode, uint8_t unit, const RenderCaps* caps) {
    switch (cgenmode) {
    case CGEN_MESH:
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        texcoord_array_apply(unit, caps);
        break;
    // Sphere mapping generates only S and T, so R generation is switched off in case an earlier
    // reflection material left it on.
    case CGEN_SPHERE:
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        break;
    case CGEN_REFLECTION:
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        glEnable(GL_TEXTURE_GEN_R);
        break;
    default:
        break;
    }
}

// Expects the unit already selected. It binds the texture, sets wrap and coordinate generation,
// builds the texture matrix and then selects the combiner.
void unit_apply(const Material* m, uint8_t unit, const ResolvedTexture& texture, float yaw, float pitch,
                const RenderCaps* caps) {
    const bool cube = texture.target == GL_TEXTURE_CUBE_MAP;
    // GL_TEXTURE_2D stays enabled for cube maps too; fixed-function GL gives the cube target
    // precedence when both are enabled.
    glEnable(GL_TEXTURE_2D);
    if (cube) {
        glEnable(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture.texture);
    } else {
        glDisable(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_2D, texture.texture);
    }

    const uint8_t wrap = m->wrapmode[unit];
    if (wrap == WRAP_REPEAT || wrap == WRAP_CLAMP) {
        const GLint mode = wrap == WRAP_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    }

    texgen_apply(m->cgenmode[unit], unit, caps);

    // Reset for every applied unit, so a texture with neither rotation nor a cube map gets an
    // identity matrix rather than the previous unit's.
    matrix_set_identity(MATRIX_TEXTURE);
    if (m->rotation[unit]) {
        // The texture turns about its centre with the camera.
        matrix_translate(MATRIX_TEXTURE, TEXTURE_CENTRE, TEXTURE_CENTRE, 0.0f);
        matrix_rotate_z(MATRIX_TEXTURE, -yaw);
        matrix_translate(MATRIX_TEXTURE, -TEXTURE_CENTRE, -TEXTURE_CENTRE, 0.0f);
    } else if (cube) {
        // Reflection vectors are eye-space; turn them back into world space.
        matrix_rotate_y(MATRIX_TEXTURE, -yaw);
        matrix_rotate_x(MATRIX_TEXTURE, -pitch);
    }
    matrix_load_gl(MATRIX_TEXTURE);

    combine_select(unit, m->function[unit], caps);
}

#endif  // TAV_DESKTOP_GL

// Maps slot 0, 1 and 2 to texture1, texture2 and texture3; any higher slot also reads texture3.
const int32_t& slot_handle(const Material* m, uint32_t slot) {
    return slot == 0 ? m->texture1 : slot == 1 ? m->texture2 : m->texture3;
}

}  // namespace

// Looks up the reference's node in the pool for its kind; a null reference or a handle that names
// nothing gives NO_TEXTURE.
ResolvedTexture texture_resolve(const TextureRef* ref, Demo* demo, uint32_t time, bool use_pbo) {
    if (!ref) return NO_TEXTURE;
    switch (ref->kind) {
    case TEXTURE_KIND_PROCEDURAL: {
        const ProceduralTexture* node = pool_get<ProceduralTexture>(demo->procedural_textures, ref->id);
        return node ? ResolvedTexture{node->texture, GL_TEXTURE_2D} : NO_TEXTURE;
    }
    case TEXTURE_KIND_BITMAP: {
        const Bitmap* bitmap = pool_get<Bitmap>(demo->bitmaps, ref->id);
        return bitmap ? ResolvedTexture{bitmap->texture, GL_TEXTURE_2D} : NO_TEXTURE;
    }
    // Effects are refreshed before their texture is returned, so the texture holds the effect at
    // `time`.
    case TEXTURE_KIND_EFFECT: {
        Effect2D* effect = pool_get<Effect2D>(demo->effects2d, ref->id);
        if (!effect) return NO_TEXTURE;
        effect_refresh(effect, demo->variables, time, use_pbo);   // no-op at the time of its last refresh
        return ResolvedTexture{effect->texture, GL_TEXTURE_2D};
    }
    // Every kind not listed above is looked up as a cubemap and drawn on the cube target.
    default: {
        const Cubemap* cubemap = pool_get<Cubemap>(demo->cubemaps, ref->id);
        return cubemap ? ResolvedTexture{cubemap->texture, GL_TEXTURE_CUBE_MAP} : NO_TEXTURE;
    }
    }
}

// Slots fill from the bottom up, and the first empty or unresolvable slot stops all higher ones.
// For example, texture1 set, texture2 0 and texture3 set gives a texture only in slot 0.
void material_textures_resolve(const Material* material, Demo* demo, uint32_t time, bool use_pbo,
                               ResolvedTexture out[MATERIAL_UNIT_COUNT]) {
    bool lower_present = true;
    for (uint32_t slot = 0; slot < MATERIAL_UNIT_COUNT; ++slot) {
        out[slot] = NO_TEXTURE;
        const int32_t handle = slot_handle(material, slot);
        if (!lower_present || handle == 0) {
            lower_present = false;
            continue;
        }
        const TextureRef* ref = pool_get<TextureRef>(demo->texture_refs, static_cast<uint32_t>(handle));
        out[slot] = texture_resolve(ref, demo, time, use_pbo);
        // A node that exists but has texture name 0 also counts as missing, for this slot and
        // every slot above it.
        lower_present = out[slot].texture != 0;
        if (!lower_present) out[slot] = NO_TEXTURE;
    }
}

void material_blend_apply(uint8_t blend_function, BlendEquationEntry entry) {
    if (blend_function >= BLEND_CODE_COUNT) return;
    const BlendSetting& blend = BLEND_TABLE[blend_function];
    // BLEND_EQUATION_CORE calls the core entry point. Otherwise, on desktop GL, the EXT entry
    // point is used only when both checks below pass; on other builds the equation is not set for
    // that entry.
    if (entry == BLEND_EQUATION_CORE) {
        glBlendEquation(blend.equation);
    }
#if TAV_DESKTOP_GL
    else if (GLEW_EXT_blend_subtract && glBlendEquationEXT) {
        // The EXT entry point comes with EXT_blend_minmax; both are checked.
        glBlendEquationEXT(blend.equation);
    }
#endif
    glBlendFunc(blend.source, blend.destination);
}

#if TAV_DESKTOP_GL
// Desktop-only counterpart of material_apply_shader. It sets polygon mode, normalisation, colour,
// lights, fog and every texture unit's fixed-function state, evaluating animated values at `time`.
void material_apply_fixed(const Material* material, Demo* demo, float yaw, float pitch, uint32_t time,
                          const RenderCaps* caps) {
    if (!material) return;
    const Material* m = material;
    ResolvedTexture textures[MATERIAL_UNIT_COUNT];
    // Effect textures are refreshed through pixel buffer objects when the run has them.
    material_textures_resolve(m, demo, time, caps->pbo != 0, textures);

    if (m->backface_culling) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
    if (m->depth_test) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    if (m->normalization) glEnable(GL_NORMALIZE);
    else glDisable(GL_NORMALIZE);

    const HandlePool* variables = demo->variables;
    if (m->wireframe) {
        // Wireframe here is polygon mode on the normal triangle draw, unlike the shader path,
        // which draws a separate edge list.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glLineWidth(material_value(m, m->linewidth, MATERIAL_LINEWIDTH, variables, time));
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    // The material colour becomes the primary colour the combiners read as PRIM, unless lighting
    // replaces it.
    glColor4f(material_value(m, m->red, MATERIAL_RED, variables, time),
              material_value(m, m->green, MATERIAL_GREEN, variables, time),
              material_value(m, m->blue, MATERIAL_BLUE, variables, time),
              material_value(m, m->alpha, MATERIAL_ALPHA, variables, time));

    material_blend_apply(m->blend_function, BLEND_EQUATION_EXT);
    lights_apply(m, demo, time);
    fog_apply(m, demo, time);

    // Units the driver does not have are never selected: selecting one fails
    // and the following calls would land on the unit selected before. Unit 0
    // always exists.
    const uint32_t units = caps->texture_units;
    for (uint8_t unit = 0; unit < MATERIAL_UNIT_COUNT; ++unit) {
        // Units past caps->texture_units are never touched. For example, with two units, slot 2 is
        // skipped even when texture3 resolved; pass_plan_build covers that case with a second
        // pass.
        if (unit > 0 && unit >= units) break;
        unit_select(unit);
        // Units without a texture are disabled, so a unit left on by an earlier material does not
        // carry its texture into this one.
        if (textures[unit].texture != 0) unit_apply(m, unit, textures[unit], yaw, pitch, caps);
        else unit_disable();
    }
}
#endif

// Decides whether the fixed path draws the material in one pass or two. It runs at load time for
// runs without shaders, and the plan is allocated once per material and rebuilt in place.
void pass_plan_build(Material* material, const RenderCaps* caps) {
    if (!material || !caps) return;
    if (!material->pass_plan) material->pass_plan = new PassPlan{};
    PassPlan* plan = material->pass_plan;
    // True when either the NV four-input combiner or the ATI three-input combiner is present;
    // combine_unit2 needs one of them to apply the primary colour on unit 2.
    const bool four_input_combiner = caps->nv_combine4 || caps->ati_combine3;
    // One pass suffices when there is no third texture, or when the driver has at least
    // SINGLE_PASS_MIN_UNITS units and such a combiner; a single pass has pass_count 0 and empty
    // copies.
    if (material->texture3 == 0 || (caps->texture_units >= SINGLE_PASS_MIN_UNITS && four_input_combiner)) {
        *plan = PassPlan{};
        plan->single_pass = 1;
        plan->pass_count = 0;
        return;
    }
    plan->single_pass = 0;
    plan->pass_count = PASS_PLAN_SPLIT_PASSES;

    // First pass: textures 1 and 2 as they are.
    plan->first_pass = *material;
    plan->first_pass.pass_plan = nullptr;
    plan->first_pass.texture3 = 0;

    // Further pass: texture 3 alone on unit 0, modulated by the colour, added.
    constexpr uint32_t FROM = 2;
    Material& second = plan->second_pass;
    // The second pass moves texture3 onto unit 0. Unit 0 reads index 0 of the wrap,
    // coordinate-generation and rotation arrays, so texture3's settings at index 2 are copied
    // there. It is drawn with additive blending over the first pass.
    second = *material;
    second.pass_plan = nullptr;
    second.blend_function = BLEND_ADD;
    second.texture1 = material->texture3;
    second.wrapmode[0] = material->wrapmode[FROM];
    second.cgenmode[0] = material->cgenmode[FROM];
    second.rotation[0] = material->rotation[FROM];
    second.function[0] = COMBINE0_MODULATE;
    second.texture2 = 0;
    second.texture3 = 0;
}
