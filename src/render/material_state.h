// Material state for drawing: turns a Material into fixed-function OpenGL
// state (culling, depth, normalisation, wireframe, colour, blending, two
// lights, linear fog, three texture units with wrapping, coordinate
// generation, texture matrices and combiners), resolves a material's texture
// slots to GL textures, and plans at load time whether the fixed-function
// path needs a second pass for the third texture.
// Owns TexCoordSources, the texture-coordinate inputs the scene renderer sets
// from each mesh before applying a material.
// Depends on: demo (Demo pools, Material, Light, AnimValue/Variables),
// gen (TextureRef, Bitmap, Cubemap, ProceduralTexture, Effect2D refresh),
// render/transforms (MATRIX_TEXTURE, matrix_load_gl), platform/caps, GLEW.
// pass_plan_build is pure; everything else needs the GL context current.
#pragma once
#include <cstdint>

#include "demo/material.h"
#include "gen/texture.h"

struct Demo;
struct RenderCaps;

// Texture units a material drives (texture1..texture3 on units 0..2).
constexpr uint32_t MATERIAL_UNIT_COUNT = MATERIAL_TEXTURE_SLOTS;
// Units needed to draw all three textures in one pass.
constexpr uint32_t SINGLE_PASS_MIN_UNITS = 3;
// Passes of a split material: its first two textures, then its third alone.
constexpr uint8_t PASS_PLAN_SPLIT_PASSES = 2;

// A texture slot's wrapmode codes; others leave the texture's wrapping as it was.
enum : uint8_t {
    WRAP_REPEAT = 0,
    WRAP_CLAMP = 1,
};
// A texture slot's cgenmode codes: where its coordinates come from.
enum : uint8_t {
    CGEN_MESH = 0,         // the mesh's own coordinates
    CGEN_SPHERE = 1,       // sphere mapping
    CGEN_REFLECTION = 2,   // reflection vectors (cube maps)
};

// Combine function codes of each unit; other codes leave the unit's texture
// environment as it was.
enum : uint8_t {
    COMBINE0_MODULATE = 0,         // rgb, alpha: primary x texture
    COMBINE0_MODULATE_RGB = 1,     // rgb: primary x texture, alpha: texture
    COMBINE0_REPLACE = 2,          // rgb, alpha: texture
    COMBINE0_ADD = 3,              // rgb, alpha: primary + texture
    COMBINE_UNIT0_COUNT = 4,
};
enum : uint8_t {
    COMBINE1_ADD = 0,              // rgb: texture + previous, alpha: texture
    COMBINE1_MODULATE = 1,         // rgb: previous x texture, alpha: texture
    COMBINE1_DOT3 = 2,             // rgb: dot3(texture, previous), alpha: texture
    COMBINE1_MIX_COLOR = 3,        // rgb: mix by the primary colour, alpha: texture
    COMBINE1_MIX_ALPHA = 4,        // rgb: mix by the primary alpha, alpha: texture
    COMBINE1_ADD_KEEP_ALPHA = 5,   // rgb: texture + previous, alpha: previous
    COMBINE_UNIT1_COUNT = 6,
};
enum : uint8_t {
    COMBINE2_MODULATE_ADD = 0,     // rgb: texture x primary + previous
};

// Texture-coordinate inputs of units 0..2 for the mesh being drawn: client
// arrays (2 floats per vertex) or, when buffer objects are in use, buffer
// names. An absent input (null array / buffer 0) leaves the unit without a
// coordinate array.
struct TexCoordSources {
    const float* arrays[MATERIAL_UNIT_COUNT];
    uint32_t buffers[MATERIAL_UNIT_COUNT];
};
extern TexCoordSources texcoord_sources;

// A texture slot resolved for binding: GL texture name (0 = none) and the
// target it binds to (GL_TEXTURE_2D, or GL_TEXTURE_CUBE_MAP for cube maps).
struct ResolvedTexture {
    uint32_t texture;
    uint32_t target;
};

// The GL texture a TextureRef names. An Effect2D texture is regenerated first
// when `time` differs from the time of its last refresh (`use_pbo`: upload
// through its pixel buffer). A null reference, or one whose id names no
// record, resolves to texture 0 (2D).
ResolvedTexture texture_resolve(const TextureRef* ref, Demo* demo, uint32_t time, bool use_pbo);

// The material's three slots: texture1 if set, texture2 only after a texture1,
// texture3 only after both. A slot that is unset, comes after an empty one,
// names no TextureRef, or resolves to texture 0 holds texture 0 (2D).
void material_textures_resolve(const Material* material, Demo* demo, uint32_t time, bool use_pbo,
                               ResolvedTexture out[MATERIAL_UNIT_COUNT]);

// Which entry point sets the blend equation.
enum BlendEquationEntry : uint8_t {
    BLEND_EQUATION_EXT = 0,    // glBlendEquationEXT, only where EXT_blend_subtract exists
    BLEND_EQUATION_CORE = 1,   // glBlendEquation, always
};
// Blend equation and factors of a blend_function code (0..4); other codes
// leave the blend state untouched.
void material_blend_apply(uint8_t blend_function, BlendEquationEntry entry);

// Sets the complete fixed-function state of `material` for drawing at `time`
// with a camera turned by `yaw` and `pitch` (degrees). The caller has loaded
// the camera's view as the modelview matrix and filled texcoord_sources.
// `demo` and `caps` are required; a null material does nothing.
// No allocation; per object per frame.
void material_apply_fixed(const Material* material, Demo* demo, float yaw, float pitch, uint32_t time,
                          const RenderCaps* caps);

// Load-time plan of the fixed-function path (run without shaders): one pass
// when the material has no third texture or the units and a four-input
// combiner can take it; otherwise two passes, textures 1 and 2 first, then
// texture 3 alone on unit 0, added. Creates the plan if the material has
// none; rebuilding replaces the earlier pass materials. Pure.
void pass_plan_build(Material* material, const RenderCaps* caps);
