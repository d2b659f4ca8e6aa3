// Shader generator: GLSL texts from a material's settings, sharing of
// identical generated programs, and the compile / link / location lookup of
// both program records of a material.
// Depends on: render/shader_gen.h, demo/light.h (light values),
// gen/texture.h (TextureRef kinds), render/text_buffer.h (text_append_format),
// platform/log.h, GLEW.
#include "render/shader_gen.h"

#include "platform/gl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/light.h"
#include "gen/texture.h"
#include "platform/log.h"
#include "render/material_state.h"
#include "render/text_buffer.h"
#include "storage/pool.h"

namespace {

// Texture-2 combine functions that the generator writes; others leave
// texture 1's result as it is.
constexpr uint8_t FN2_COUNT = 6;
// Components read from a light's ambient or diffuse values and from the fog colour: red, green and
// blue from LIGHT_AMBIENT or LIGHT_DIFFUSE onward.
constexpr uint32_t RGB = 3;
// Number of light handles a material carries (light1 and light2); the generated lighting code
// handles exactly this many.
constexpr uint32_t LIGHT_SLOTS = 2;
// Large enough for the longest location name built here, such as "TexCoordIn3" or "u24", with its
// terminator.
constexpr uint32_t LOCATION_NAME_SIZE = 16;
constexpr uint32_t LINK_LOG_SIZE = 1024;
#if !TAV_DESKTOP_GL
constexpr const char* ES_PRECISION_PREFIX = "precision highp float;\n#line 1\n";
#endif

// One value met by the generator: a constant written into the text, or the
// uniform u<uniform> fed from a Variable.
struct ShaderValue {
    bool dynamic;
    // Read only when dynamic is false; it is then written into the text with "%f".
    float constant;
    uint32_t uniform;   // 1-based uniform number when dynamic
};

// Everything the texts depend on, resolved once.
struct GenInput {
    ShaderValue colour[4];
    // Null when the material's handle names no Light; the ambient and diffuse entries of that slot
    // are then left zeroed and never written.
    const Light* light[LIGHT_SLOTS];
    ShaderValue ambient[LIGHT_SLOTS][RGB];
    ShaderValue diffuse[LIGHT_SLOTS][RGB];
    bool fog;
    // Meaningful only when fog is set; without a fog-colour Light the fragment text uses white
    // fog.
    bool fog_coloured;
    ShaderValue fog_colour[RGB];
    ShaderValue fogstart;
    ShaderValue fogend;
    // True for a nonzero texture handle, even one that names no TextureRef; such a slot still gets
    // coordinates and a sampler.
    bool t[MATERIAL_TEXTURE_SLOTS];
    bool cube[MATERIAL_TEXTURE_SLOTS];
    // cg, rot and fn copy the material's cgenmode, rotation and function for the same slot.
    uint8_t cg[MATERIAL_TEXTURE_SLOTS];
    uint8_t rot[MATERIAL_TEXTURE_SLOTS];
    uint8_t fn[MATERIAL_TEXTURE_SLOTS];
};

// Names uniforms in the order values are met.
struct UniformNamer {
    // Receives, in uniform_variables, the Variable behind each uniform u1, u2, ... as numbers are
    // handed out.
    ProgramRecord* record;
    // Count of dynamic values met so far, including any beyond the table; it is also the number of
    // the last uniform named.
    uint32_t counter;

    // A constant keeps the cell's current value; a dynamic value gets the next number. Example:
    // red and blue animated, green constant 0.5 gives red u1, green "0.500000", blue u2, with
    // uniform_variables[0] and [1] holding their Variables, so uniform uN is fed from entry N-1.
    ShaderValue take(AnimValue cell, bool dynamic) {
        ShaderValue v{dynamic, 0.0f, 0};
        if (!dynamic) {
            v.constant = cell.value;
            return v;
        }
        // At most 21 values can be animated, within the 24 slots; the guard
        // keeps the table in bounds whatever the record holds.
        if (counter < MATERIAL_UNIFORM_COUNT) record->uniform_variables[counter] = static_cast<int32_t>(cell.variable);
        ++counter;
        v.uniform = counter;
        return v;
    }
};

// Growable NUL-terminated text; capacity is 0 when the first allocation failed.
struct Text {
    char* buffer;
    size_t capacity;
    size_t length;
};

void text_start(Text* text) {
    text->buffer = static_cast<char*>(std::malloc(SHADER_TEXT_START_CAPACITY));
    text->capacity = text->buffer ? SHADER_TEXT_START_CAPACITY : 0;
    text->length = 0;
    if (text->buffer) text->buffer[0] = '\0';
}

// Passes the buffer, capacity and length by address so text_append_format can grow the buffer and
// advance the length.
#define APPEND(text, ...) text_append_format(&(text).buffer, &(text).capacity, &(text).length, __VA_ARGS__)

// A value followed by `tail` (", ", ");\n", ...): the uniform name or "%f".
void put_value(Text& text, const ShaderValue& v, const char* tail) {
    // "%f" always writes six decimals with a point, e.g. 1 becomes "1.000000", which GLSL reads as
    // a float literal.
    if (v.dynamic) APPEND(text, "u%u%s", v.uniform, tail);
    else APPEND(text, "%f%s", v.constant, tail);
}

void declare(Text& text, const ShaderValue& v) {
    // Constants are inlined by put_value, so only uniforms need a declaration.
    if (v.dynamic) APPEND(text, "uniform float u%u;\n", v.uniform);
}

bool texture_is_cube(const HandlePool* texture_refs, int32_t handle) {
    const TextureRef* ref = pool_get<TextureRef>(texture_refs, static_cast<uint32_t>(handle));
    // Kinds 0..2 are 2D textures; 3 and every other kind a cube map. A handle
    // naming no TextureRef samples as 2D (it binds texture 0 at draw time).
    return ref && ref->kind != TEXTURE_KIND_PROCEDURAL && ref->kind != TEXTURE_KIND_BITMAP &&
           ref->kind != TEXTURE_KIND_EFFECT;
}

// The order of take calls fixes uniform numbering: colour RGBA, then light 1 ambient and diffuse,
// light 2 likewise, fog colour, fogstart, fogend. That is 4 + 12 + 3 + 2 = 21 values at most. Both
// texts read this one GenInput, so the vertex and fragment texts agree on every number.
GenInput gen_input(const Material* m, const HandlePool* lights, const HandlePool* texture_refs, UniformNamer* namer) {
    GenInput in{};
    in.colour[0] = namer->take(m->red, m->dynamic_switches[MATERIAL_RED] != 0);
    in.colour[1] = namer->take(m->green, m->dynamic_switches[MATERIAL_GREEN] != 0);
    in.colour[2] = namer->take(m->blue, m->dynamic_switches[MATERIAL_BLUE] != 0);
    in.colour[3] = namer->take(m->alpha, m->dynamic_switches[MATERIAL_ALPHA] != 0);
    // A light handle that names no Light counts as no light, as on the
    // fixed-function path.
    const int32_t handles[LIGHT_SLOTS] = {m->light1, m->light2};
    for (uint32_t l = 0; l < LIGHT_SLOTS; ++l) {
        const Light* light = pool_get<Light>(lights, static_cast<uint32_t>(handles[l]));
        in.light[l] = light;
        if (!light) continue;
        for (uint32_t c = 0; c < RGB; ++c)
            in.ambient[l][c] = namer->take(light->values[LIGHT_AMBIENT + c], light_value_dynamic(light, LIGHT_AMBIENT + c));
        for (uint32_t c = 0; c < RGB; ++c)
            in.diffuse[l][c] = namer->take(light->values[LIGHT_DIFFUSE + c], light_value_dynamic(light, LIGHT_DIFFUSE + c));
    }
    // Any nonzero fogtype gives the same linear fog; fogstart and fogend are only numbered when
    // fog is on.
    in.fog = m->fogtype != 0;
    if (in.fog) {
        // The fog colour is the diffuse colour of the Light named by fogcolor.
        const Light* fog_light = pool_get<Light>(lights, static_cast<uint32_t>(m->fogcolor));
        in.fog_coloured = fog_light != nullptr;
        if (fog_light) {
            for (uint32_t c = 0; c < RGB; ++c)
                in.fog_colour[c] = namer->take(fog_light->values[LIGHT_DIFFUSE + c],
                                               light_value_dynamic(fog_light, LIGHT_DIFFUSE + c));
        }
        in.fogstart = namer->take(m->fogstart, m->dynamic_switches[MATERIAL_FOGSTART] != 0);
        in.fogend = namer->take(m->fogend, m->dynamic_switches[MATERIAL_FOGEND] != 0);
    }
    const int32_t textures[MATERIAL_TEXTURE_SLOTS] = {m->texture1, m->texture2, m->texture3};
    for (uint32_t k = 0; k < MATERIAL_TEXTURE_SLOTS; ++k) {
        // Only a zero handle means no texture.
        in.t[k] = textures[k] != 0;
        in.cube[k] = in.t[k] && texture_is_cube(texture_refs, textures[k]);
        in.cg[k] = m->cgenmode[k];
        in.rot[k] = m->rotation[k];
        in.fn[k] = m->function[k];
    }
    return in;
}

// A first pass over the enabled slots decides which shared declarations and helper variables the
// text needs, so each is written once.
void vertex_text(Text& v, const Material* m, const GenInput& in) {
    const bool lit = in.light[0] || in.light[1];
    bool texgen = false, sphere = false, sphere_rotated = false, texture_matrix = false;
    for (uint32_t k = 0; k < MATERIAL_TEXTURE_SLOTS; ++k) {
        if (!in.t[k]) continue;
        // Any enabled slot whose mode is not mesh coordinates, including an unknown mode, needs
        // the reflection vector r.
        texgen |= in.cg[k] != CGEN_MESH;
        sphere |= in.cg[k] == CGEN_SPHERE;
        sphere_rotated |= in.cg[k] == CGEN_SPHERE && in.rot[k];
        // TextureMatrix is declared only when a rotated slot or reflection mapping reads it, so
        // other programs have no such uniform.
        texture_matrix |= in.rot[k] || in.cg[k] == CGEN_REFLECTION;
    }

    APPEND(v, "attribute vec4 Position;\nuniform mat4 Projection;\nuniform mat4 Modelview;\nattribute vec3 Normal;\n"
              "uniform mat3 NormalMatrix;\n");
    // Light positions are moved into eye space with the view matrix, so lit programs need it.
    if (lit) APPEND(v, "uniform mat4 Viewmatrix;\n");
    for (uint32_t k = 0; k < MATERIAL_TEXTURE_SLOTS; ++k) {
        if (!in.t[k]) continue;
        // Reflection coordinates are 3-component; every other mode carries s and t.
        APPEND(v, "varying %s TexCoordOut%u;\n", in.cg[k] == CGEN_REFLECTION ? "vec3" : "vec2", k + 1);
        if (in.cg[k] == CGEN_MESH) APPEND(v, "attribute vec2 TexCoordIn%u;\n", k + 1);
    }
    if (texture_matrix) APPEND(v, "uniform mat4 TextureMatrix;\n");
    APPEND(v, "varying vec4 Color;\n");
    for (const ShaderValue& value : in.colour) declare(v, value);
    for (uint32_t l = 0; l < LIGHT_SLOTS; ++l) {
        if (!in.light[l]) continue;
        APPEND(v, "uniform vec4 LightPosition%u;\n", l + 1);
        for (const ShaderValue& value : in.ambient[l]) declare(v, value);
        for (const ShaderValue& value : in.diffuse[l]) declare(v, value);
    }

    APPEND(v, "void main(void)\n{\n");
    // Eye-space position of the vertex, used for lighting, reflection and the final projection.
    APPEND(v, "  vec4 mp = Modelview * Position;\n");
    // The normal is needed for lighting or reflection; the material's normalization switch decides
    // whether it is renormalized after NormalMatrix.
    if (texgen || lit)
        APPEND(v, m->normalization ? "  vec3 n = normalize(NormalMatrix * Normal);\n" : "  vec3 n = NormalMatrix * Normal;\n");
    // When lit, the material colour becomes basecolor and Color is written by the lighting code
    // below; otherwise it is Color directly.
    APPEND(v, lit ? "  vec4 basecolor = vec4(" : "  Color = vec4(");
    put_value(v, in.colour[0], ", ");
    put_value(v, in.colour[1], ", ");
    put_value(v, in.colour[2], ", ");
    put_value(v, in.colour[3], ");\n");
    for (uint32_t l = 0; l < LIGHT_SLOTS; ++l) {
        if (!in.light[l]) continue;
        const uint32_t n = l + 1;
        APPEND(v, "  vec3 ambient%u = vec3(", n);
        put_value(v, in.ambient[l][0], ", ");
        put_value(v, in.ambient[l][1], ", ");
        put_value(v, in.ambient[l][2], ");\n");
        APPEND(v, "  vec3 diffuse%u = vec3(", n);
        put_value(v, in.diffuse[l][0], ", ");
        put_value(v, in.diffuse[l][1], ", ");
        put_value(v, in.diffuse[l][2], ");\n");
        // ul is the eye-space direction from the vertex to the light, and f the diffuse factor,
        // clamped at 0 for faces turned away.
        APPEND(v, "  vec3 ul%u = vec3(normalize(Viewmatrix * LightPosition%u - mp));\n  float f%u = max(dot(n, ul%u), 0.0);\n",
               n, n, n, n);
    }
    // With two lights each channel sums both lights before clamping. Example: basecolor.x 0.8, f
    // 0.5, diffuse.x 1 and ambient.x 0.2 give 0.8 × 0.7 = 0.56 per light, so the sum 1.12 is
    // clamped to 1. Alpha is basecolor.w, untouched by lighting.
    if (in.light[0] && in.light[1]) {
        APPEND(v, "  vec3 Color1 = vec3(basecolor.x * (f1 * diffuse1.x + ambient1.x), basecolor.y * (f1 * diffuse1.y + "
                  "ambient1.y), basecolor.z * (f1 * diffuse1.z + ambient1.z));\n"
                  "  vec3 Color2 = vec3(basecolor.x * (f2 * diffuse2.x + ambient2.x), basecolor.y * (f2 * diffuse2.y + "
                  "ambient2.y), basecolor.z * (f2 * diffuse2.z + ambient2.z));\n"
                  "  Color = vec4(min(Color1.x + Color2.x, 1.0), min(Color1.y + Color2.y, 1.0), min(Color1.z + "
                  "Color2.z, 1.0), basecolor.w);\n");
    } else if (lit) {
        // Only one light exists here; n names whichever slot it is in.
        const uint32_t n = in.light[0] ? 1 : 2;
        APPEND(v, "  Color = vec4(min(basecolor.x * (f%u * diffuse%u.x + ambient%u.x), 1.0), min(basecolor.y * (f%u * "
                  "diffuse%u.y + ambient%u.y), 1.0), min(basecolor.z * (f%u * diffuse%u.z + ambient%u.z), 1.0), "
                  "basecolor.w);\n",
               n, n, n, n, n, n, n, n, n);
    }
    // ue points from the eye to the vertex; r is its reflection about the normal, shared by the
    // sphere and reflection modes.
    if (texgen) APPEND(v, "  vec3 ue = normalize(vec3(mp));\n  vec3 r = reflect(ue, n);\n");
    // Sphere-map scale m = 2·sqrt(rx² + ry² + (rz + 1)²), giving coordinates r.x / m + 0.5 and r.y
    // / m + 0.5 in the unrotated case.
    if (sphere) APPEND(v, "  float rz = r.z + 1.0;\n  float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + rz * rz);\n");
    // rr is declared only when some sphere slot is rotated, the only case that reads it.
    if (sphere_rotated) APPEND(v, "  vec2 rr;\n  rr.x = r.x / m;\n  rr.y = r.y / m;\n");
    // Coordinates of texture 2 need texture 1, those of texture 3 texture 2.
    for (uint32_t k = 0; k < MATERIAL_TEXTURE_SLOTS && in.t[k]; ++k) {
        const uint32_t n = k + 1;
        switch (in.cg[k]) {
        case CGEN_MESH:
            APPEND(v, "  TexCoordOut%u = TexCoordIn%u;\n", n, n);
            break;
        case CGEN_SPHERE:
            // Rotation applies the upper-left 2×2 of TextureMatrix to the sphere coordinates
            // before the 0.5 offset.
            if (in.rot[k])
                APPEND(v, "  TexCoordOut%u.s = TextureMatrix[0][0] * rr.x + TextureMatrix[0][1] * rr.y + 0.5;\n"
                          "  TexCoordOut%u.t = TextureMatrix[1][0] * rr.x + TextureMatrix[1][1] * rr.y + 0.5;\n",
                       n, n);
            else
                APPEND(v, "  TexCoordOut%u.s = r.x / m + 0.5;\n  TexCoordOut%u.t = r.y / m + 0.5;\n", n, n);
            break;
        case CGEN_REFLECTION:
            // Reflection vectors are turned by the upper-left 3×3 of TextureMatrix.
            APPEND(v, "  TexCoordOut%u.x = TextureMatrix[0][0] * r.x + TextureMatrix[0][1] * r.y + TextureMatrix[0][2] * r.z;\n"
                      "  TexCoordOut%u.y = TextureMatrix[1][0] * r.x + TextureMatrix[1][1] * r.y + TextureMatrix[1][2] * r.z;\n"
                      "  TexCoordOut%u.z = TextureMatrix[2][0] * r.x + TextureMatrix[2][1] * r.y + TextureMatrix[2][2] * r.z;\n",
                   n, n, n);
            break;
        default:
            // Not a coordinate mode: a constant coordinate, so that the
            // varying the fragment text reads is written and the program links.
            APPEND(v, "  TexCoordOut%u = vec2(0.0, 0.0);\n", n);
            break;
        }
    }
    APPEND(v, "  gl_Position = Projection * mp;\n");
    APPEND(v, "}");
}

// How texture k is sampled: the function, and the coordinate expression. The
// varying carries 3 components exactly when coordinates are reflection
// vectors; a 2D texture with reflection mapping takes their s and t, a cube
// map with 2-component coordinates the direction (s, t, 0), as the
// fixed-function path does. Either way both texts agree on the varying.
struct Sampling {
    const char* function;
    char coordinate[32];
    const char* varying_type;
    const char* sampler_type;
};

// The coordinate buffer holds at most "vec3(TexCoordOut3, 0.0)", 23 characters, well within 32.
Sampling sampling(const GenInput& in, uint32_t k) {
    Sampling s{};
    const bool vec3 = in.cg[k] == CGEN_REFLECTION;
    s.function = in.cube[k] ? "textureCube" : "texture2D";
    s.sampler_type = in.cube[k] ? "samplerCube" : "sampler2D";
    s.varying_type = vec3 ? "vec3" : "vec2";
    // Equal flags mean the varying already fits the sampler: a cube map with reflection vectors,
    // or a 2D texture with s and t.
    if (in.cube[k] == vec3) std::snprintf(s.coordinate, sizeof s.coordinate, "TexCoordOut%u", k + 1);
    else if (vec3) std::snprintf(s.coordinate, sizeof s.coordinate, "TexCoordOut%u.st", k + 1);
    else std::snprintf(s.coordinate, sizeof s.coordinate, "vec3(TexCoordOut%u, 0.0)", k + 1);
    return s;
}

// Sampler names are 0-based (Texture0..Texture2) while varyings are 1-based; locations_find binds
// sampler Texture k to texture unit k.
void fragment_text(Text& f, const GenInput& in) {
    Sampling s[MATERIAL_TEXTURE_SLOTS];
    for (uint32_t k = 0; k < MATERIAL_TEXTURE_SLOTS; ++k) {
        s[k] = sampling(in, k);
        if (in.t[k]) APPEND(f, "varying %s TexCoordOut%u;\nuniform %s Texture%u;\n", s[k].varying_type, k + 1,
                            s[k].sampler_type, k);
    }
    APPEND(f, "varying vec4 Color;\n");
    if (in.fog) {
        if (in.fog_coloured)
            for (const ShaderValue& value : in.fog_colour) declare(f, value);
        declare(f, in.fogstart);
        declare(f, in.fogend);
    }
    APPEND(f, "void main(void)\n{\n");
    if (in.fog) {
        if (in.fog_coloured) {
            APPEND(f, "  vec4 fogcolor = vec4(");
            put_value(f, in.fog_colour[0], ", ");
            put_value(f, in.fog_colour[1], ", ");
            put_value(f, in.fog_colour[2], ", 1.0);\n");
        } else {
            APPEND(f, "  vec4 fogcolor = vec4(1.0, 1.0, 1.0, 1.0);\n");
        }
        APPEND(f, "  float fogstart = ");
        put_value(f, in.fogstart, ";\n");
        APPEND(f, "  float fogend = ");
        put_value(f, in.fogend, ";\n");
        // z is the fog factor: 0 at fogstart and 1 at fogend. Example: fogstart 10, fogend 50 and
        // a depth quotient of 30 give z = 0.5, so the mix below takes half fog colour.
        APPEND(f, "  float z = (gl_FragCoord.z / gl_FragCoord.w - fogstart) / (fogend - fogstart);\n");
    }
    if (in.t[0]) {
        APPEND(f, "  vec4 texunit1 = ");
        // Texture 1's function 0 modulates by Color, 1 modulates colour but keeps the texture's
        // alpha, 3 adds Color, and any other value replaces with the texture alone.
        switch (in.fn[0]) {
        case 0: APPEND(f, "Color * "); break;
        case 1: APPEND(f, "vec4(Color.x, Color.y, Color.z, 1.0) * "); break;
        case 3: APPEND(f, "Color + "); break;
        default: break;   // replace
        }
        APPEND(f, "%s(Texture0, %s);\n", s[0].function, s[0].coordinate);
    }
    // Textures 2 and 3 are combined only when texture 1 exists, since their results build on
    // texunit1.
    const bool two = in.t[0] && in.t[1];
    if (two) {
        const char* fn = s[1].function;
        const char* tc = s[1].coordinate;
        switch (in.fn[1]) {
        case 0: APPEND(f, "  vec4 texunit2 = texunit1 + %s(Texture1, %s)", fn, tc); break;
        case 1: APPEND(f, "  vec4 texunit2 = texunit1 * %s(Texture1, %s)", fn, tc); break;
        case 2:
            // Function 2 maps both colours from 0..1 to -1..1 and takes their dot product.
            // Example: (1, 0.5, 0.5) in both gives (1, 0, 0)·(1, 0, 0) = 1, so the grey result is
            // 1 with alpha 0.
            APPEND(f, "  float x = dot((texunit1.rgb - 0.5) * 2.0, (%s(Texture1, %s).rgb - 0.5) * 2.0);\n", fn, tc);
            APPEND(f, "  x = clamp(x, 0.0, 1.0);\n");
            APPEND(f, "  vec4 texunit2 = vec4(x, x, x, 0.0)");
            break;
        // Functions 3 and 4 blend texture 2 over texture 1, weighted per channel by Color or by
        // Color's alpha alone.
        case 3: APPEND(f, "  vec4 texunit2 = Color * %s(Texture1, %s) + (1.0 - Color) * texunit1", fn, tc); break;
        case 4: APPEND(f, "  vec4 texunit2 = Color.a * %s(Texture1, %s) + (1.0 - Color.a) * texunit1", fn, tc); break;
        case 5:
            APPEND(f, "  vec4 texunit2 = %s(Texture1, %s);\n", fn, tc);
            // Function 5 adds texture 2's colour but keeps texture 1's alpha.
            APPEND(f, "  texunit2 = texunit1 + vec4(texunit2.x, texunit2.y, texunit2.z, 0.0)");
            break;
        default:
            // Not a combine function: texture 2 contributes nothing, and the
            // program stays valid.
            static_assert(FN2_COUNT == 6, "functions 0..5 are written above");
            APPEND(f, "  vec4 texunit2 = texunit1");
            break;
        }
        // Texture 3 is added modulated by Color, as part of texunit2's expression.
        if (in.t[2]) APPEND(f, " + Color * %s(Texture2, %s);\n", s[2].function, s[2].coordinate);
        else APPEND(f, ";\n");
    }
    const char* result = two ? "texunit2" : in.t[0] ? "texunit1" : "Color";
    if (in.fog) {
        // Fog takes the result's alpha, so fogging never changes transparency.
        APPEND(f, "  fogcolor.w = %s.w;\n", result);
        APPEND(f, "  gl_FragColor = mix(%s, fogcolor, clamp(z, 0.0, 1.0));\n", result);
    } else {
        APPEND(f, "  gl_FragColor = %s;\n", result);
    }
    APPEND(f, "}");
}

#undef APPEND

// Lengths are compared first, so the byte comparisons below never read past either text.
bool texts_equal(const ProgramRecord* a, const ProgramRecord* b) {
    if (a->vertex_length != b->vertex_length || a->fragment_length != b->fragment_length) return false;
    if (!a->vertex_source || !b->vertex_source || !a->fragment_source || !b->fragment_source)
        return a->vertex_source == b->vertex_source && a->fragment_source == b->fragment_source;
    return std::memcmp(a->vertex_source, b->vertex_source, a->vertex_length) == 0 &&
           std::memcmp(a->fragment_source, b->fragment_source, a->fragment_length) == 0;
}

// Compiles `source` into `*shader` (created when 0) and appends at most
// SHADER_COMPILE_LOG_LIMIT bytes of its log to `log`. True when it compiled.
bool shader_compile(uint32_t* shader, GLenum type, const char* source, uint32_t length, char* log, size_t log_size) {
    // A rebuild reuses the shader object and only replaces its source.
    if (*shader == 0) *shader = glCreateShader(type);
    // A document without the child has no text: compile the empty text.
    const GLchar* text = source ? source : "";
    const GLint size = source ? static_cast<GLint>(length) : 0;
#if TAV_DESKTOP_GL
    glShaderSource(*shader, 1, &text, &size);
#else
    // OpenGL ES has no default float precision in fragment shaders; the line
    // after it counts as the text's first, so logs name the author's lines.
    const GLchar* texts[2] = {ES_PRECISION_PREFIX, text};
    const GLint sizes[2] = {static_cast<GLint>(std::strlen(ES_PRECISION_PREFIX)), size};
    glShaderSource(*shader, 2, texts, sizes);
#endif
    glCompileShader(*shader);
    // The buffer is one byte larger than the limit, so the log kept is cut at
    // SHADER_COMPILE_LOG_LIMIT bytes and stays terminated.
    char part[SHADER_COMPILE_LOG_LIMIT + 1] = {};
    GLsizei written = 0;
    glGetShaderInfoLog(*shader, sizeof part, &written, part);
    const size_t used = std::strlen(log);
    // Appends after what the log already holds; snprintf cuts at log_size, so the combined "VS:"
    // and "FS:" logs never overflow info_log.
    std::snprintf(log + used, log_size - used, "%s", part);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

// Writes each line of `text` to the log, indented.
void log_lines(const char* text) {
    // Empty lines are skipped, and a last line without '\n' is still written.
    const char* line = text;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        if (length > 0) log_line("  %.*s", static_cast<int>(length), line);
        if (!end) break;
        line = end + 1;
    }
}

// program_locations_reset runs first so that entries set only conditionally below, such as
// texture-coordinate attributes of non-mesh slots, carry nothing from an earlier link.
void locations_find(ProgramRecord* p, const Material* m) {
    program_locations_reset(p);

    const GLuint program = p->program;
    p->modelmatrix_location = glGetUniformLocation(program, "Modelmatrix");
    p->viewmatrix_location = glGetUniformLocation(program, "Viewmatrix");
    p->projection_location = glGetUniformLocation(program, "Projection");
    p->modelview_location = glGetUniformLocation(program, "Modelview");
    p->position_location = glGetAttribLocation(program, "Position");
    const int32_t textures[MATERIAL_TEXTURE_SLOTS] = {m->texture1, m->texture2, m->texture3};
    for (uint32_t k = 0; k < MATERIAL_TEXTURE_SLOTS; ++k) {
        if (textures[k] == 0) continue;
        char name[LOCATION_NAME_SIZE];
        if (m->cgenmode[k] == CGEN_MESH) {
            std::snprintf(name, sizeof name, "TexCoordIn%u", k + 1);
            p->texcoord_in_locations[k] = glGetAttribLocation(program, name);
        }
        std::snprintf(name, sizeof name, "Texture%u", k);
        const GLint sampler = glGetUniformLocation(program, name);
        // glUniform1i acts on the current program, which program_build made current just before
        // this is called.
        if (sampler != PROGRAM_LOCATION_NONE) glUniform1i(sampler, static_cast<GLint>(k));
    }
    p->normal_matrix_location = glGetUniformLocation(program, "NormalMatrix");
    p->normal_location = glGetAttribLocation(program, "Normal");
    p->texture_matrix_location = glGetUniformLocation(program, "TextureMatrix");
    // All MATERIAL_UNIFORM_COUNT names u1 onward are looked up; names the generated text never
    // declared get GL's -1.
    for (uint32_t k = 0; k < MATERIAL_UNIFORM_COUNT; ++k) {
        char name[LOCATION_NAME_SIZE];
        std::snprintf(name, sizeof name, "u%u", k + 1);
        p->uniform_locations[k] = glGetUniformLocation(program, name);
    }
    p->light_position_locations[0] = glGetUniformLocation(program, "LightPosition1");
    p->light_position_locations[1] = glGetUniformLocation(program, "LightPosition2");
}

}  // namespace

ProgramRecord* material_program_record(Material* material, ProgramWhich which) {
    if (!material) return nullptr;
    // The document program is embedded in the material; the generated one is a pointer that stays
    // null until shader_generate runs.
    return which == PROGRAM_OWN ? &material->document_program : material->generated_program;
}

void shader_generate(Material* material, const HandlePool* lights, const HandlePool* texture_refs) {
    if (!material) return;
    // The record is created once and then kept; later calls only replace its texts and uniform
    // table.
    if (!material->generated_program) {
        material->generated_program = new ProgramRecord{};
        program_locations_reset(material->generated_program);
    }
    ProgramRecord* record = material->generated_program;
    std::free(record->vertex_source);
    std::free(record->fragment_source);
    record->vertex_source = nullptr;
    record->fragment_source = nullptr;
    record->vertex_length = 0;
    record->fragment_length = 0;
    // Cleared so table entries beyond this generation's uniform count do not keep Variables from
    // an earlier generation.
    std::memset(record->uniform_variables, 0, sizeof record->uniform_variables);

    // The counter starts at 0, so the first animated value becomes u1.
    UniformNamer namer{record, 0};
    const GenInput in = gen_input(material, lights, texture_refs, &namer);

    Text vertex;
    text_start(&vertex);
    vertex_text(vertex, material, in);
    Text fragment;
    text_start(&fragment);
    fragment_text(fragment, in);

    // The record takes over both buffers; the next shader_generate frees them at its start.
    record->vertex_source = vertex.buffer;
    record->vertex_length = static_cast<uint32_t>(vertex.length);
    record->fragment_source = fragment.buffer;
    record->fragment_length = static_cast<uint32_t>(fragment.length);
}

int32_t program_find_shared(const HandlePool* materials, const Material* material) {
    if (!materials || !material || !material->generated_program) return 0;
    const ProgramRecord* mine = material->generated_program;
    // Handles run from 1 through count; handle 0 is never a material.
    for (uint32_t handle = 1; handle <= materials->count; ++handle) {
        const Material* other = pool_get<Material>(materials, handle);
        if (!other || other == material) continue;
        const ProgramRecord* theirs = other->generated_program;
        // Records that are themselves shared are skipped, so a match always names a material that
        // compiles its own program.
        if (!theirs || theirs->shared_from != 0) continue;
        if (texts_equal(mine, theirs)) return static_cast<int32_t>(handle);
    }
    return 0;
}

void program_build(Material* material, ProgramWhich which) {
    ProgramRecord* p = material_program_record(material, which);
    if (!p) return;
    // The log is cleared first, so the appends below start from an empty, terminated text.
    std::memset(p->info_log, 0, sizeof p->info_log);

    std::snprintf(p->info_log, sizeof p->info_log, "VS:");
    const bool vertex_ok = shader_compile(&p->vertex_shader, GL_VERTEX_SHADER, p->vertex_source, p->vertex_length,
                                          p->info_log, sizeof p->info_log);
    // The fragment log goes after the vertex log, behind its own "FS:" marker.
    const size_t used = std::strlen(p->info_log);
    std::snprintf(p->info_log + used, sizeof p->info_log - used, "\nFS:");
    const bool fragment_ok = shader_compile(&p->fragment_shader, GL_FRAGMENT_SHADER, p->fragment_source,
                                            p->fragment_length, p->info_log, sizeof p->info_log);

    // On a rebuild the shader objects are the same ones; they are detached and attached again
    // before relinking.
    if (p->program != 0) {
        glDetachShader(p->program, p->vertex_shader);
        glDetachShader(p->program, p->fragment_shader);
    } else {
        p->program = glCreateProgram();
    }
    glAttachShader(p->program, p->vertex_shader);
    glAttachShader(p->program, p->fragment_shader);
    glLinkProgram(p->program);
    // The program is made current before locations_find, whose sampler assignments act on the
    // current program.
    glUseProgram(p->program);
    GLint linked = GL_FALSE;
    glGetProgramiv(p->program, GL_LINK_STATUS, &linked);

    // A failed program is still used (it draws nothing or black); the author
    // learns why from one report at load time.
    if (!vertex_ok || !fragment_ok || linked != GL_TRUE) {
        // One byte more than the name field, so a name that fills it still prints terminated.
        char name[MATERIAL_NAME_SIZE + 1] = {};
        std::memcpy(name, material->name, MATERIAL_NAME_SIZE);
        log_failure(Failure::shader, false, "Material \"%s\": %s shader program failed to %s", name,
                    which == PROGRAM_OWN ? "its own" : "the generated", (!vertex_ok || !fragment_ok) ? "compile" : "link");
        log_lines(p->info_log);
        char link_log[LINK_LOG_SIZE] = {};
        // The link log is fetched separately, since info_log holds only the compile logs.
        glGetProgramInfoLog(p->program, sizeof link_log, nullptr, link_log);
        if (link_log[0]) {
            log_line("  link:");
            log_lines(link_log);
        }
    }
    // Locations are looked up for a failed program too, so it is drawn with the same calls as any
    // other.
    locations_find(p, material);
}
