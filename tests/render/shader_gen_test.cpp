// Tests of the shader generator: generated texts character for character for
// the reference looks, uniform naming and the Variable slots, sharing of
// identical programs (one compile for many materials), a pairwise table over
// every generator setting that must compile and link cleanly on Mesa, the
// program build (info log, locations, samplers) and the report of programs
// that fail.
// Depends on: render/shader_gen.h, demo (Material, Light, loader),
// gen/texture.h (TextureRef), tests/support/gl_context.h.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "demo/light.h"
#include "demo/demo.h"
#include "demo/material.h"
#include "gen/texture.h"
#include "gl_context.h"
#include "loader/loader.h"
#include "platform/caps.h"
#include "render/shader_gen.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// Fixed prefix that the generated vertex texts in these tests begin with; the full-text
// comparisons prepend it, so each expectation spells out only what follows these five shared
// declarations.
const std::string VS_HEAD =
    "attribute vec4 Position;\nuniform mat4 Projection;\nuniform mat4 Modelview;\nattribute vec3 Normal;\n"
    "uniform mat3 NormalMatrix;\n";

// Adds a record to the pool, writes its handle through the out parameter and clears the whole
// record to zero. Every field a test leaves unset therefore reads as zero, and the helpers below
// rely on that for the handles, switches and flags they never touch.
template <typename T>
T* add_record(HandlePool* pool, uint32_t* handle) {
    *handle = pool_add(pool);
    T* record = pool_get<T>(pool, *handle);
    std::memset(static_cast<void*>(record), 0, sizeof(T));
    return record;
}

// A Demo with pools for materials, lights and texture references; materials
// are built in place so that the pool owns what generation allocates.
class ShaderGenTest : public ::testing::Test {
protected:
    Demo* demo = nullptr;
    // Only texture_units is set here, to 4. Tests that load materials through the loader replace
    // the whole struct with the caps of the live context from test_gl_caps.
    RenderCaps caps{};

    void SetUp() override {
        // Releasing a material deletes its GL objects: a context is always current.
        ASSERT_TRUE(test_gl_context());
        demo = demo_create();
        caps.texture_units = 4;
    }
    void TearDown() override {
        // program_build leaves its program current, as BuildFillsLocationsSamplersAndAnEmptyLog
        // checks through GL_CURRENT_PROGRAM. The binding is cleared before unloading releases the
        // materials' GL objects.
        glUseProgram(0);
        demo_unload(nullptr, demo, &caps);
    }

    // Builds an opaque material with the constant colour (1, 0.5, 0, 1), which the reference texts
    // show as vec4(1.000000, 0.500000, 0.000000, 1.000000). Lights, textures and fog stay zero
    // from add_record, and the handle is written out only when a pointer is given.
    Material* material(uint32_t* handle_out = nullptr) {
        uint32_t handle = 0;
        Material* m = add_record<Material>(demo->materials, &handle);
        m->blend_function = BLEND_OPAQUE;
        m->red = anim_constant(1.0f);
        m->green = anim_constant(0.5f);
        m->blue = anim_constant(0.0f);
        m->alpha = anim_constant(1.0f);
        if (handle_out) *handle_out = handle;
        return m;
    }
    // Adds a Light whose values are either constants base, base + 0.125, base + 0.25 and so on, or
    // Variables 100 + k with bit k of dynamic_flags set. With base 0, the reference text reads
    // values 0..2 as ambient (0, 0.125, 0.25) and values 3..5 as diffuse (0.375, 0.5, 0.625).
    // Every animated light uses the same Variable numbers.
    int32_t light(float base, bool animated = false) {
        uint32_t handle = 0;
        Light* l = add_record<Light>(demo->lights, &handle);
        for (uint32_t k = 0; k < LIGHT_VALUE_COUNT; ++k) {
            if (animated) {
                l->values[k] = anim_variable(100 + k);
                l->dynamic_flags |= uint16_t(1u << k);
            } else {
                l->values[k] = anim_constant(base + 0.125f * float(k));
            }
        }
        return int32_t(handle);
    }
    // Adds a texture reference of the given kind with id 1. The cube-map tests show that
    // generation reads the kind to pick samplerCube or sampler2D.
    int32_t texture_ref(uint8_t kind) {
        uint32_t handle = 0;
        TextureRef* ref = add_record<TextureRef>(demo->texture_refs, &handle);
        ref->kind = kind;
        ref->id = 1;
        return int32_t(handle);
    }
    // Generation resolves lights and texture references through their handles, so it receives the
    // pools rather than the records.
    void generate(Material* m) { shader_generate(m, demo->lights, demo->texture_refs); }
    // Both helpers copy the texts by their stored lengths, so a comparison also sees any bytes
    // that lie before that length.
    static std::string vertex(const Material* m) {
        return std::string(m->generated_program->vertex_source, m->generated_program->vertex_length);
    }
    static std::string fragment(const Material* m) {
        return std::string(m->generated_program->fragment_source, m->generated_program->fragment_length);
    }
};

// --- reference texts --------------------------------------------------------

TEST_F(ShaderGenTest, ConstantColourWritesTheValuesWithSixDecimals) {
    Material* m = material();
    generate(m);
    // All four channels are constant, so they are written inline with six decimals, and neither
    // text declares a uniform.
    EXPECT_EQ(vertex(m), VS_HEAD +
                             "varying vec4 Color;\n"
                             "void main(void)\n{\n"
                             "  vec4 mp = Modelview * Position;\n"
                             "  Color = vec4(1.000000, 0.500000, 0.000000, 1.000000);\n"
                             "  gl_Position = Projection * mp;\n"
                             "}");
    EXPECT_EQ(fragment(m), "varying vec4 Color;\nvoid main(void)\n{\n  gl_FragColor = Color;\n}");
    // The stored length must equal the length up to the first zero byte, so the buffer ends right
    // where the text ends.
    EXPECT_EQ(m->generated_program->vertex_length, std::strlen(m->generated_program->vertex_source));
    // With no animated value, every uniform slot stays 0.
    for (int32_t v : m->generated_program->uniform_variables) EXPECT_EQ(v, 0);
}

TEST_F(ShaderGenTest, AnimatedGreenAndBlueBecomeU1AndU2) {
    Material* m = material();
    // Uniforms are numbered in the order the animated values are met, not by channel. Green
    // becomes u1 although it is the second channel, and blue becomes u2.
    m->green = anim_variable(7);
    m->dynamic_switches[MATERIAL_GREEN] = 1;
    m->blue = anim_variable(9);
    m->dynamic_switches[MATERIAL_BLUE] = 1;
    generate(m);
    EXPECT_EQ(vertex(m), VS_HEAD +
                             "varying vec4 Color;\n"
                             "uniform float u1;\n"
                             "uniform float u2;\n"
                             "void main(void)\n{\n"
                             "  vec4 mp = Modelview * Position;\n"
                             "  Color = vec4(1.000000, u1, u2, 1.000000);\n"
                             "  gl_Position = Projection * mp;\n"
                             "}");
    // Slot k holds the Variable behind u(k+1): u1 reads Variable 7, u2 reads Variable 9, and the
    // first unused slot stays 0.
    EXPECT_EQ(m->generated_program->uniform_variables[0], 7);
    EXPECT_EQ(m->generated_program->uniform_variables[1], 9);
    EXPECT_EQ(m->generated_program->uniform_variables[2], 0);
}

TEST_F(ShaderGenTest, Light2OnlyLightsWithTheSecondLight) {
    Material* m = material();
    // Only light2 is set, so every lighting name carries the suffix 2 and no light1 code appears.
    m->light2 = light(0.0f);
    generate(m);
    // Lighting adds Viewmatrix and the normal n. Each colour channel is the base times (f *
    // diffuse + ambient), clamped to 1.0, while alpha is copied from the base colour. With
    // light(0.0f), ambient is (0, 0.125, 0.25) and diffuse is (0.375, 0.5, 0.625).
    EXPECT_EQ(vertex(m),
              VS_HEAD +
                  "uniform mat4 Viewmatrix;\n"
                  "varying vec4 Color;\n"
                  "uniform vec4 LightPosition2;\n"
                  "void main(void)\n{\n"
                  "  vec4 mp = Modelview * Position;\n"
                  "  vec3 n = NormalMatrix * Normal;\n"
                  "  vec4 basecolor = vec4(1.000000, 0.500000, 0.000000, 1.000000);\n"
                  "  vec3 ambient2 = vec3(0.000000, 0.125000, 0.250000);\n"
                  "  vec3 diffuse2 = vec3(0.375000, 0.500000, 0.625000);\n"
                  "  vec3 ul2 = vec3(normalize(Viewmatrix * LightPosition2 - mp));\n"
                  "  float f2 = max(dot(n, ul2), 0.0);\n"
                  "  Color = vec4(min(basecolor.x * (f2 * diffuse2.x + ambient2.x), 1.0), min(basecolor.y * (f2 * "
                  "diffuse2.y + ambient2.y), 1.0), min(basecolor.z * (f2 * diffuse2.z + ambient2.z), 1.0), "
                  "basecolor.w);\n"
                  "  gl_Position = Projection * mp;\n"
                  "}");
    // Lit colour is computed per vertex, so the fragment text is the same pass-through as in the
    // unlit case.
    EXPECT_EQ(fragment(m), "varying vec4 Color;\nvoid main(void)\n{\n  gl_FragColor = Color;\n}");
}

TEST_F(ShaderGenTest, FogWithAnimatedStartAndNoColourIsWhite) {
    Material* m = material();
    // Fog type 1 with a zero fogcolor handle produces white fog.
    m->fogtype = 1;
    m->fogstart = anim_variable(4);
    m->dynamic_switches[MATERIAL_FOGSTART] = 1;
    m->fogend = anim_constant(10.0f);
    generate(m);
    // Fog is applied per fragment. z scales the depth estimate gl_FragCoord.z / gl_FragCoord.w
    // into the start..end range: with u1 = 4 and fogend 10, an estimate of 7 gives z = 0.5, an
    // even mix of colour and fog. The fog colour takes the colour's alpha, so alpha is not fogged.
    EXPECT_EQ(fragment(m),
              "varying vec4 Color;\n"
              "uniform float u1;\n"
              "void main(void)\n{\n"
              "  vec4 fogcolor = vec4(1.0, 1.0, 1.0, 1.0);\n"
              "  float fogstart = u1;\n"
              "  float fogend = 10.000000;\n"
              "  float z = (gl_FragCoord.z / gl_FragCoord.w - fogstart) / (fogend - fogstart);\n"
              "  fogcolor.w = Color.w;\n"
              "  gl_FragColor = mix(Color, fogcolor, clamp(z, 0.0, 1.0));\n"
              "}");
    // The fog start is the first animated value, so it takes u1 and slot 0 even though it appears
    // only in the fragment text.
    EXPECT_EQ(m->generated_program->uniform_variables[0], 4);
    // The vertex text declares no uniform for the fog.
    EXPECT_EQ(vertex(m).find("uniform float"), std::string::npos);
}

TEST_F(ShaderGenTest, CubeMapWithReflectionMappingUsesVec3AndTextureCube) {
    Material* m = material();
    m->texture1 = texture_ref(TEXTURE_KIND_CUBEMAP);
    // Coordinate mode 2 produces reflection vectors. With a cube map these become a vec3 varying
    // multiplied by the upper 3x3 of TextureMatrix, and function 0 modulates the texture by Color.
    m->cgenmode[0] = 2;
    m->function[0] = 0;
    generate(m);
    EXPECT_EQ(vertex(m),
              VS_HEAD +
                  "varying vec3 TexCoordOut1;\n"
                  "uniform mat4 TextureMatrix;\n"
                  "varying vec4 Color;\n"
                  "void main(void)\n{\n"
                  "  vec4 mp = Modelview * Position;\n"
                  "  vec3 n = NormalMatrix * Normal;\n"
                  "  Color = vec4(1.000000, 0.500000, 0.000000, 1.000000);\n"
                  "  vec3 ue = normalize(vec3(mp));\n"
                  "  vec3 r = reflect(ue, n);\n"
                  "  TexCoordOut1.x = TextureMatrix[0][0] * r.x + TextureMatrix[0][1] * r.y + TextureMatrix[0][2] * r.z;\n"
                  "  TexCoordOut1.y = TextureMatrix[1][0] * r.x + TextureMatrix[1][1] * r.y + TextureMatrix[1][2] * r.z;\n"
                  "  TexCoordOut1.z = TextureMatrix[2][0] * r.x + TextureMatrix[2][1] * r.y + TextureMatrix[2][2] * r.z;\n"
                  "  gl_Position = Projection * mp;\n"
                  "}");
    // Samplers are numbered from zero (Texture0), while coordinate varyings start at TexCoordOut1.
    EXPECT_EQ(fragment(m),
              "varying vec3 TexCoordOut1;\n"
              "uniform samplerCube Texture0;\n"
              "varying vec4 Color;\n"
              "void main(void)\n{\n"
              "  vec4 texunit1 = Color * textureCube(Texture0, TexCoordOut1);\n"
              "  gl_FragColor = texunit1;\n"
              "}");
}

TEST_F(ShaderGenTest, ThreeTexturesTwoLightsAndColouredFogInOneText) {
    Material* m = material();
    // Normalization wraps the transformed normal in normalize(), as the expected n line shows.
    m->normalization = 1;
    m->alpha = anim_variable(11);
    m->dynamic_switches[MATERIAL_ALPHA] = 1;
    m->light1 = light(0.0f);
    m->light2 = light(0.0f, true);
    m->fogtype = 2;
    // The fog colour comes from an animated Light. The expected slots show it reads that light's
    // values 3..5, the same values light2 uses as diffuse.
    m->fogcolor = light(0.0f, true);
    m->fogstart = anim_constant(1.0f);
    m->fogend = anim_variable(12);
    m->dynamic_switches[MATERIAL_FOGEND] = 1;
    // Texture 1 has mode 1 with rotation, so its coordinates go through TextureMatrix. Texture 3
    // has mode 1 without rotation and reuses r and m directly, adding 0.5. Texture 2 keeps mode 0
    // and copies its input attribute.
    m->texture1 = texture_ref(TEXTURE_KIND_BITMAP);
    m->cgenmode[0] = 1;
    m->rotation[0] = 1;
    m->function[0] = 1;
    m->texture2 = texture_ref(TEXTURE_KIND_PROCEDURAL);
    m->function[1] = 2;
    m->texture3 = texture_ref(TEXTURE_KIND_EFFECT);
    m->cgenmode[2] = 1;
    generate(m);
    const std::string vs = vertex(m);
    const std::string fs = fragment(m);
    // u1 alpha, u2..u7 light2, then the fog colour u8..u10 and fogend u11.
    EXPECT_NE(vs.find("varying vec4 Color;\nuniform float u1;\nuniform vec4 LightPosition1;\nuniform vec4 "
                      "LightPosition2;\nuniform float u2;\n"),
              std::string::npos)
        << vs;
    // u7 is the last uniform in the vertex text; the fog uniforms u8..u11 are declared only in the
    // fragment text.
    EXPECT_NE(vs.find("uniform float u7;\nvoid main"), std::string::npos);
    EXPECT_NE(vs.find("  vec3 n = normalize(NormalMatrix * Normal);\n  vec4 basecolor = vec4(1.000000, 0.500000, "
                      "0.000000, u1);\n"),
              std::string::npos);
    EXPECT_NE(vs.find("  vec3 ambient2 = vec3(u2, u3, u4);\n  vec3 diffuse2 = vec3(u5, u6, u7);\n"), std::string::npos);
    EXPECT_NE(vs.find("  vec3 Color1 = vec3("), std::string::npos);
    // Mode 1 divides the reflection by m = 2 * sqrt(x² + y² + (z+1)²) and offsets by 0.5. For r =
    // (0, 0, 1), rz is 2, m is 4, rr is (0, 0), and the s coordinate comes out as 0.5 whatever the
    // matrix holds.
    EXPECT_NE(vs.find("  vec3 ue = normalize(vec3(mp));\n  vec3 r = reflect(ue, n);\n  float rz = r.z + 1.0;\n"
                      "  float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + rz * rz);\n  vec2 rr;\n  rr.x = r.x / m;\n"
                      "  rr.y = r.y / m;\n  TexCoordOut1.s = TextureMatrix[0][0] * rr.x + TextureMatrix[0][1] * rr.y + "
                      "0.5;\n"),
              std::string::npos);
    EXPECT_NE(vs.find("  TexCoordOut2 = TexCoordIn2;\n  TexCoordOut3.s = r.x / m + 0.5;\n  TexCoordOut3.t = r.y / m + "
                      "0.5;\n  gl_Position"),
              std::string::npos);
    // Function 1 on texture 1 forces alpha to 1.0 in the colour before modulating. Function 2 on
    // texture 2 remaps both rgb values from 0..1 to -1..1 and takes their dot product as the grey
    // x, clamped: rgb (1, 0.5, 0.5) twice gives (1, 0, 0) · (1, 0, 0) = 1. Texture 3, under
    // function 0, is then added after modulation by Color.
    EXPECT_EQ(fs,
              "varying vec2 TexCoordOut1;\nuniform sampler2D Texture0;\n"
              "varying vec2 TexCoordOut2;\nuniform sampler2D Texture1;\n"
              "varying vec2 TexCoordOut3;\nuniform sampler2D Texture2;\n"
              "varying vec4 Color;\n"
              "uniform float u8;\nuniform float u9;\nuniform float u10;\nuniform float u11;\n"
              "void main(void)\n{\n"
              "  vec4 fogcolor = vec4(u8, u9, u10, 1.0);\n"
              "  float fogstart = 1.000000;\n"
              "  float fogend = u11;\n"
              "  float z = (gl_FragCoord.z / gl_FragCoord.w - fogstart) / (fogend - fogstart);\n"
              "  vec4 texunit1 = vec4(Color.x, Color.y, Color.z, 1.0) * texture2D(Texture0, TexCoordOut1);\n"
              "  float x = dot((texunit1.rgb - 0.5) * 2.0, (texture2D(Texture1, TexCoordOut2).rgb - 0.5) * 2.0);\n"
              "  x = clamp(x, 0.0, 1.0);\n"
              "  vec4 texunit2 = vec4(x, x, x, 0.0) + Color * texture2D(Texture2, TexCoordOut3);\n"
              "  fogcolor.w = texunit2.w;\n"
              "  gl_FragColor = mix(texunit2, fogcolor, clamp(z, 0.0, 1.0));\n"
              "}");
    const int32_t* slots = m->generated_program->uniform_variables;
    EXPECT_EQ(slots[0], 11);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(slots[1 + k], 100 + k) << k;   // light2 ambient, diffuse
    for (int k = 0; k < 3; ++k) EXPECT_EQ(slots[7 + k], 103 + k) << k;   // fog colour = diffuse
    // fogend is the last animated value met, so it is u11 in slot 10; slot 11 is the first unused
    // one and stays 0.
    EXPECT_EQ(slots[10], 12);
    EXPECT_EQ(slots[11], 0);
}

TEST_F(ShaderGenTest, TextureTwoCombineFunctionsWriteTheirGlslLines) {
    // Each expected line must be followed by texture 3's default addition, so a match also checks
    // how texture 3 continues the same statement.
    const std::string add = " + Color * texture2D(Texture2, TexCoordOut3);\n";
    // Indexed by texture 2's function: 0 adds, 1 multiplies, 2 is the dot-product grey, 3 and 4
    // blend by Color and by Color.a, and 5 adds only the rgb of texture 2 in a second statement.
    const char* lines[] = {
        "  vec4 texunit2 = texunit1 + texture2D(Texture1, TexCoordOut2)",
        "  vec4 texunit2 = texunit1 * texture2D(Texture1, TexCoordOut2)",
        "  vec4 texunit2 = vec4(x, x, x, 0.0)",
        "  vec4 texunit2 = Color * texture2D(Texture1, TexCoordOut2) + (1.0 - Color) * texunit1",
        "  vec4 texunit2 = Color.a * texture2D(Texture1, TexCoordOut2) + (1.0 - Color.a) * texunit1",
        ("  vec4 texunit2 = texture2D(Texture1, TexCoordOut2);\n  texunit2 = texunit1 + vec4(texunit2.x, texunit2.y, "
         "texunit2.z, 0.0)"),
    };
    for (uint8_t fn = 0; fn < 6; ++fn) {
        Material* m = material();
        m->texture1 = texture_ref(TEXTURE_KIND_BITMAP);
        m->function[0] = 2;   // replace
        m->texture2 = texture_ref(TEXTURE_KIND_BITMAP);
        m->function[1] = fn;
        m->texture3 = texture_ref(TEXTURE_KIND_BITMAP);
        generate(m);
        const std::string fs = fragment(m);
        // Replace writes texture 1 unmodulated by Color.
        EXPECT_NE(fs.find("  vec4 texunit1 = texture2D(Texture0, TexCoordOut1);\n"), std::string::npos);
        EXPECT_NE(fs.find(lines[fn] + add), std::string::npos) << int(fn) << "\n" << fs;
    }
}

TEST_F(ShaderGenTest, RegeneratingReplacesTheTextsAndSlots) {
    Material* m = material();
    m->red = anim_variable(3);
    m->dynamic_switches[MATERIAL_RED] = 1;
    generate(m);
    ProgramRecord* record = m->generated_program;
    EXPECT_EQ(record->uniform_variables[0], 3);
    m->dynamic_switches[MATERIAL_RED] = 0;
    m->red = anim_constant(0.25f);
    generate(m);
    EXPECT_EQ(m->generated_program, record);   // same record, new texts
    // Red is constant again, so its slot is cleared instead of keeping Variable 3.
    EXPECT_EQ(record->uniform_variables[0], 0);
    EXPECT_NE(vertex(m).find("vec4(0.250000, "), std::string::npos);
}

// --- decisions for bad input -----------------------------------------------

TEST_F(ShaderGenTest, HandlesThatNameNothingAreHandledLikeTheFixedPath) {
    Material* m = material();
    m->light1 = 40;      // no such Light: unlit
    m->fogtype = 1;
    m->fogcolor = 41;    // no such Light: white fog
    m->texture1 = 42;    // no such TextureRef: sampled as 2D
    generate(m);
    // No Viewmatrix means no lighting code was emitted for the dangling light1 handle.
    EXPECT_EQ(vertex(m).find("Viewmatrix"), std::string::npos);
    EXPECT_NE(fragment(m).find("vec4 fogcolor = vec4(1.0, 1.0, 1.0, 1.0);"), std::string::npos);
    EXPECT_NE(fragment(m).find("uniform sampler2D Texture0;"), std::string::npos);
}

TEST_F(ShaderGenTest, UnknownTextureTwoFunctionKeepsTextureOneResult) {
    ASSERT_TRUE(test_gl_context());
    // Runs without and then with a third texture, to see both outcomes of the unknown function.
    for (bool third : {false, true}) {
        Material* m = material();
        m->texture1 = texture_ref(TEXTURE_KIND_BITMAP);
        m->texture2 = texture_ref(TEXTURE_KIND_BITMAP);
        // 9 lies outside the functions 0..5 covered above. Texture 2 contributes nothing, and
        // texunit2 carries texunit1, to which texture 3 is still added when present.
        m->function[1] = 9;
        if (third) m->texture3 = texture_ref(TEXTURE_KIND_BITMAP);
        generate(m);
        const std::string want = third ? "  vec4 texunit2 = texunit1 + Color * texture2D(Texture2, TexCoordOut3);\n"
                                       : "  vec4 texunit2 = texunit1;\n";
        EXPECT_NE(fragment(m).find(want), std::string::npos) << fragment(m);
        // The texts must also link, which requires texunit2 to be defined even when nothing is
        // combined into it.
        program_build(m, PROGRAM_GENERATED);
        GLint linked = GL_FALSE;
        glGetProgramiv(m->generated_program->program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << m->generated_program->info_log;
    }
}

TEST_F(ShaderGenTest, MismatchedSamplerAndCoordinatesStillAgreeAcrossTexts) {
    // A 2D texture with reflection vectors reads their s and t; a cube map
    // with 2-component coordinates reads the direction (s, t, 0).
    Material* m = material();
    m->texture1 = texture_ref(TEXTURE_KIND_BITMAP);
    m->cgenmode[0] = 2;
    m->texture2 = texture_ref(TEXTURE_KIND_CUBEMAP);
    m->cgenmode[1] = 1;
    generate(m);
    // Varying types follow the coordinate mode, not the sampler: mode 2 gives vec3 even for a 2D
    // texture, and mode 1 gives vec2 even for a cube map.
    EXPECT_NE(vertex(m).find("varying vec3 TexCoordOut1;\nvarying vec2 TexCoordOut2;\n"), std::string::npos);
    const std::string fs = fragment(m);
    EXPECT_NE(fs.find("varying vec3 TexCoordOut1;\nuniform sampler2D Texture0;\n"
                      "varying vec2 TexCoordOut2;\nuniform samplerCube Texture1;\n"),
              std::string::npos)
        << fs;
    // The fragment side adapts coordinates to the sampler with a swizzle or a padded vec3. The
    // declared varyings then match in both texts, and the pair can link.
    EXPECT_NE(fs.find("texture2D(Texture0, TexCoordOut1.st)"), std::string::npos);
    EXPECT_NE(fs.find("textureCube(Texture1, vec3(TexCoordOut2, 0.0))"), std::string::npos);
}

// --- sharing ----------------------------------------------------------------

TEST_F(ShaderGenTest, FindSharedReturnsTheFirstUnsharedIdenticalProgram) {
    uint32_t h1 = 0, h2 = 0, h3 = 0, h4 = 0;
    Material* a = material(&h1);
    Material* b = material(&h2);
    b->red = anim_constant(0.75f);   // different look
    Material* c = material(&h3);
    Material* d = material(&h4);
    material(nullptr);               // a later material without a generated program
    // a, c and d produce identical texts while b differs. The fifth material has no generated
    // program and must be passed over by the search.
    for (Material* m : {a, b, c, d}) generate(m);
    // The search skips a itself and returns the first other identical program that is not shared
    // from elsewhere, which here is c.
    EXPECT_EQ(program_find_shared(demo->materials, a), int32_t(h3));   // any other identical one
    a->generated_program->shared_from = 0;
    // Once a owns its program and c is marked as shared from a, c is skipped for d and the search
    // settles on a.
    c->generated_program->shared_from = int32_t(h1);
    EXPECT_EQ(program_find_shared(demo->materials, d), int32_t(h1));   // c is itself shared
    // b's text matches no other material, and 0 means there is nothing to share.
    EXPECT_EQ(program_find_shared(demo->materials, b), 0);
    // Same lengths, different bytes: not shared.
    d->generated_program->fragment_source[0] = 'X';
    EXPECT_EQ(program_find_shared(demo->materials, d), 0);
}

TEST_F(ShaderGenTest, HundredMaterialsOfFourLooksCompileFourPrograms) {
    ASSERT_TRUE(test_gl_context());
    // Loaded materials are built with the caps of the live context.
    caps = test_gl_caps();
    // Looks 2 and 4 differ only in the Variable behind u1: the same text.
    const char* looks[] = {
        "<red type=\"static\" value=\"1\"/>",
        "<red type=\"static\" value=\"0.5\"/>",
        "<red type=\"dynamic\" value=\"3\"/>",
        "<red type=\"dynamic\" value=\"4\"/><fogtype value=\"1\"/>",
        "<red type=\"dynamic\" value=\"5\"/>",
    };
    // Maps each look to the text it generates; looks 2 and 4 both produce text 2.
    const uint32_t text_of_look[] = {0, 1, 2, 3, 2};
    // Spreads the five looks over handles 1..100 without runs of the same look, since 7 and 5
    // share no factor. Handles 1..5 get looks 0, 2, 4, 1 and 3, the pattern repeats, and each look
    // gets twenty materials.
    auto look_of = [](uint32_t h) { return ((h - 1) * 7) % 5; };
    std::string xml = "<M>";
    // Every material spells out the other channels and the fog range, so only the red element and
    // the fog type tell looks apart.
    for (uint32_t h = 1; h <= 100; ++h)
        xml += std::string("<Material name=\"m") + std::to_string(h) + "\">" + looks[look_of(h)] +
               "<green type=\"static\" value=\"1\"/><blue type=\"static\" value=\"1\"/>"
               "<alpha type=\"static\" value=\"1\"/><fogstart type=\"static\" value=\"1\"/>"
               "<fogend type=\"static\" value=\"2\"/></Material>";
    xml += "</M>";
    XmlNode* root = xml_parse(xml.c_str());
    // Each Material element is loaded in turn; the checks below show that generation and sharing
    // happen during the load.
    for (const XmlNode* e = root->first_child->first_child; e; e = e->next) material_element_load(demo, e, true, &caps);
    xml_free(root);
    ASSERT_EQ(demo->materials->count, 100);

    std::set<uint32_t> programs;
    uint32_t first_of_text[4] = {};
    for (uint32_t h = 1; h <= 100; ++h) {
        const Material* m = pool_get<Material>(demo->materials, h);
        const ProgramRecord* p = m->generated_program;
        ASSERT_NE(p, nullptr);
        // The first material of each text is handle 1 (text 0), 2 (text 2), 4 (text 1) and 5 (text
        // 3). Handle 3, with look 4, already shares from handle 2.
        const uint32_t text = text_of_look[look_of(h)];
        // The first material with a given text compiles it. Every later one points at that first
        // handle through shared_from and owns no GL objects.
        if (first_of_text[text] == 0) {
            first_of_text[text] = h;
            EXPECT_EQ(p->shared_from, 0);
            EXPECT_NE(p->program, 0u);
            programs.insert(p->program);
        } else {
            EXPECT_EQ(p->shared_from, int32_t(first_of_text[text])) << h;
            EXPECT_EQ(p->program, 0u) << h;       // never compiled
            EXPECT_EQ(p->vertex_shader, 0u) << h;
        }
        // Each material keeps its own Variable for u1, shared text or not.
        const int32_t want = look_of(h) == 2 ? 3 : look_of(h) == 3 ? 4 : look_of(h) == 4 ? 5 : 0;
        EXPECT_EQ(p->uniform_variables[0], want) << h;
    }
    // A hundred materials end up with four distinct GL programs.
    EXPECT_EQ(programs.size(), 4u);
}

// --- program build ----------------------------------------------------------

TEST_F(ShaderGenTest, BuildFillsLocationsSamplersAndAnEmptyLog) {
    ASSERT_TRUE(test_gl_context());
    Material* m = material();
    m->light1 = light(0.0f);
    m->light2 = light(0.0f);
    m->green = anim_variable(2);
    m->dynamic_switches[MATERIAL_GREEN] = 1;
    m->texture1 = texture_ref(TEXTURE_KIND_BITMAP);
    m->texture2 = texture_ref(TEXTURE_KIND_CUBEMAP);
    // Mode 2 on the cube map gives texture 2 reflection vectors, so it reads no coordinate
    // attribute, while textures 1 and 3 do.
    m->cgenmode[1] = 2;
    m->texture3 = texture_ref(TEXTURE_KIND_BITMAP);
    generate(m);
    program_build(m, PROGRAM_GENERATED);
    const ProgramRecord* p = m->generated_program;
    // The info log joins both shader logs behind the VS: and FS: markers; nothing after either
    // marker means both compiled without a message.
    EXPECT_STREQ(p->info_log, "VS:\nFS:");
    EXPECT_NE(p->program, 0u);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // The build leaves its program current.
    EXPECT_EQ(GLuint(current), p->program);
    EXPECT_EQ(p->modelmatrix_location, -1);   // the generated texts never use it
    EXPECT_NE(p->viewmatrix_location, -1);
    EXPECT_NE(p->projection_location, -1);
    EXPECT_NE(p->modelview_location, -1);
    EXPECT_NE(p->position_location, -1);
    EXPECT_NE(p->normal_location, -1);
    EXPECT_NE(p->normal_matrix_location, -1);
    EXPECT_NE(p->texture_matrix_location, -1);
    EXPECT_NE(p->texcoord_in_locations[0], -1);
    EXPECT_EQ(p->texcoord_in_locations[1], -1);   // reflection vectors: no attribute
    EXPECT_NE(p->texcoord_in_locations[2], -1);
    // Only green is animated, so u1 has a location and no u2 exists.
    EXPECT_NE(p->uniform_locations[0], -1);
    EXPECT_EQ(p->uniform_locations[1], -1);
    EXPECT_NE(p->light_position_locations[0], -1);
    EXPECT_NE(p->light_position_locations[1], -1);
    // Each sampler TextureK is bound to texture unit K.
    for (int k = 0; k < 3; ++k) {
        const std::string name = "Texture" + std::to_string(k);
        GLint unit = -1;
        glGetUniformiv(p->program, glGetUniformLocation(p->program, name.c_str()), &unit);
        EXPECT_EQ(unit, k);
    }

    // Rebuilding reuses the GL objects.
    const GLuint program = p->program, vs = p->vertex_shader, fs = p->fragment_shader;
    program_build(m, PROGRAM_GENERATED);
    EXPECT_EQ(p->program, program);
    EXPECT_EQ(p->vertex_shader, vs);
    EXPECT_EQ(p->fragment_shader, fs);
    GLint attached = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    // Exactly two shaders remain attached, so a rebuild does not attach them a second time.
    EXPECT_EQ(attached, 2);
}

TEST_F(ShaderGenTest, OwnProgramThatFailsIsKeptAndReportedOnceNamingTheMaterial) {
    ASSERT_TRUE(test_gl_context());
    caps = test_gl_caps();
    // The vertex text has no semicolon after its assignment, so it fails to compile; the fragment
    // text is valid.
    const std::string xml =
        "<Material name=\"broken glass\"><enable_glsl value=\"1\"/>"
        "<vertex_shader>attribute vec4 Position; void main(void) { gl_Position = Position }</vertex_shader>"
        "<fragment_shader>void main(void) { gl_FragColor = vec4(1.0); }</fragment_shader></Material>";
    XmlNode* root = xml_parse(xml.c_str());
    // Reports go to standard output, so the load runs under capture.
    testing::internal::CaptureStdout();
    material_element_load(demo, root->first_child, true, &caps);
    const std::string log = testing::internal::GetCapturedStdout();
    xml_free(root);
    const Material* m = pool_get<Material>(demo->materials, 1);
    ASSERT_NE(m, nullptr);
    // A material with its own shader texts gets no generated program; its failing program lives in
    // document_program.
    EXPECT_EQ(m->generated_program, nullptr);
    const ProgramRecord& p = m->document_program;
    EXPECT_NE(p.program, 0u);   // used all the same
    const std::string info = p.info_log;
    // The log begins with the vertex section.
    EXPECT_EQ(info.rfind("VS:", 0), 0u);
    EXPECT_GT(info.find("\nFS:"), 4u);          // the vertex log is not empty
    // The vertex part is cut to SHADER_COMPILE_LOG_LIMIT characters: the FS marker appears at most
    // that many characters after "VS:".
    EXPECT_LE(info.find("\nFS:"), 3u + SHADER_COMPILE_LOG_LIMIT);
    EXPECT_NE(log.find("Material \"broken glass\""), std::string::npos) << log;
    EXPECT_NE(log.find("failed to compile"), std::string::npos) << log;
    EXPECT_NE(log.find("error"), std::string::npos) << log;
    // A second occurrence of the material prefix after the first would mean a duplicate report.
    EXPECT_EQ(log.find("Material \"", log.find("Material \"") + 1), std::string::npos) << "reported once";
}

TEST_F(ShaderGenTest, OwnProgramFeedsItsUniformsAndIgnoresNamesPast24) {
    ASSERT_TRUE(test_gl_context());
    caps = test_gl_caps();
    const std::string xml =
        "<Material name=\"own\"><enable_glsl value=\"1\"/><glsl_uniforms u1=\"5\" u24=\"6\"/>"
        "<texture1 value=\"0\"/>"
        "<vertex_shader>attribute vec4 Position; uniform float u1; uniform float u24; uniform float u25;\n"
        "varying float k; void main(void) { k = u1 + u24 + u25; gl_Position = Position; }</vertex_shader>"
        "<fragment_shader>varying float k; void main(void) { gl_FragColor = vec4(k); }</fragment_shader></Material>"
        "<Material name=\"empty\"><enable_glsl value=\"1\"/></Material>";
    XmlNode* root = xml_parse(("<S>" + xml + "</S>").c_str());
    testing::internal::CaptureStdout();
    for (const XmlNode* e = root->first_child->first_child; e; e = e->next) material_element_load(demo, e, true, &caps);
    const std::string log = testing::internal::GetCapturedStdout();
    xml_free(root);
    const ProgramRecord& p = pool_get<Material>(demo->materials, 1)->document_program;
    EXPECT_STREQ(p.info_log, "VS:\nFS:");
    EXPECT_NE(p.uniform_locations[0], -1);
    EXPECT_NE(p.uniform_locations[23], -1);
    // Slots are zero-based: u1 is slot 0 and u24 is slot 23.
    EXPECT_EQ(p.uniform_variables[0], 5);
    EXPECT_EQ(p.uniform_variables[23], 6);
    // A material with no shader text at all builds (and reports) without crashing.
    const ProgramRecord& empty = pool_get<Material>(demo->materials, 2)->document_program;
    EXPECT_NE(empty.program, 0u);
    EXPECT_NE(log.find("Material \"empty\""), std::string::npos) << log;
    // Only the failing material is reported; own compiled cleanly and stays silent.
    EXPECT_EQ(log.find("Material \"own\""), std::string::npos) << log;
}

// --- every setting compiles and links -----------------------------------------

// The generator's settings as dimensions with their values.
enum Dimension {
    D_TEXTURES,      // 0 none, 1 t1, 2 t1 t2, 3 t1 t2 t3, 4 t2 only, 5 t1 t3, 6 t3 only
    D_CG1, D_CG2, D_CG3,    // 0, 1, 2, 3 (3: no coordinates)
    D_ROT1, D_ROT2, D_ROT3,
    D_CUBE1, D_CUBE2, D_CUBE3,
    D_FN1,           // 0..3, 7
    D_FN2,           // 0..5, 9
    D_FN3,           // 0, 1
    D_LIGHTS,        // 0 none, 1 light1, 2 light2 only, 3 both
    D_LIGHT_ANIM,    // light values constant or animated
    D_FOG,           // 0 off, 1 static, 2 animated start/end, 3 coloured, 4 coloured animated
    D_COLOUR_ANIM,   // 0 none, 1 green, 2 all four
    D_NORMALIZE,
    D_COUNT,
};
// Number of values per dimension, in enum order. The pair key packs each value into 3 bits and
// each dimension into 5, so no entry may exceed 8 and D_COUNT may not exceed 32.
constexpr int VALUES[D_COUNT] = {7, 4, 4, 4, 2, 2, 2, 2, 2, 2, 5, 7, 2, 4, 2, 5, 3, 2};
using Case = std::array<int, D_COUNT>;

// Greedy pairwise cover: every value of every dimension meets every value of
// every other dimension in at least one case.
std::vector<Case> pairwise_cases() {
    // Packs a pair as ((d1*8 + v1)*32 + d2)*8 + v2 with d1 < d2. For d1 0, v1 3, d2 5 and v2 1
    // this gives 809, which the divisions at the top of the loop take apart again.
    auto key = [](int d1, int v1, int d2, int v2) { return ((d1 * 8 + v1) * 32 + d2) * 8 + v2; };
    std::set<int> uncovered;
    // Every pair of values from two different dimensions starts uncovered, stored only in d1 < d2
    // order.
    for (int d1 = 0; d1 < D_COUNT; ++d1)
        for (int d2 = d1 + 1; d2 < D_COUNT; ++d2)
            for (int v1 = 0; v1 < VALUES[d1]; ++v1)
                for (int v2 = 0; v2 < VALUES[d2]; ++v2) uncovered.insert(key(d1, v1, d2, v2));
    std::vector<Case> cases;
    while (!uncovered.empty()) {
        // The smallest uncovered key seeds each case, so each case covers at least one new pair
        // and the loop ends.
        const int first = *uncovered.begin();
        Case c;
        c.fill(-1);
        // For 809: 809 / 8 / 32 / 8 = 0 is d1 and 809 / 8 / 32 % 8 = 3 is v1; then 809 / 8 % 32 =
        // 5 is d2 and 809 % 8 = 1 is v2.
        c[first / 8 / 32 / 8] = first / 8 / 32 % 8;
        c[first / 8 % 32] = first % 8;
        // Remaining dimensions are filled in index order, each with the value that covers the most
        // still-uncovered pairs against the dimensions already set. Ties keep the lowest value,
        // because only a strictly larger gain replaces it. best_gain starting at -1 makes value 0
        // win when nothing is gained.
        for (int d = 0; d < D_COUNT; ++d) {
            if (c[d] >= 0) continue;
            int best = 0, best_gain = -1;
            for (int v = 0; v < VALUES[d]; ++v) {
                int gain = 0;
                for (int e = 0; e < D_COUNT; ++e) {
                    if (e == d || c[e] < 0) continue;
                    // Keys are stored with the smaller dimension first, so the lookup orders the
                    // pair by index.
                    gain += uncovered.count(e < d ? key(e, c[e], d, v) : key(d, v, e, c[e])) ? 1 : 0;
                }
                if (gain > best_gain) best = v, best_gain = gain;
            }
            c[d] = best;
        }
        // Every pair the finished case contains now counts as covered, whether or not it was the
        // aim.
        for (int d1 = 0; d1 < D_COUNT; ++d1)
            for (int d2 = d1 + 1; d2 < D_COUNT; ++d2) uncovered.erase(key(d1, c[d1], d2, c[d2]));
        cases.push_back(c);
    }
    return cases;
}

// Every single-texture setting in full, the rest at its defaults.
std::vector<Case> single_texture_cases() {
    // 4 modes × 2 rotations × 2 kinds × 5 functions gives 80 cases with only texture 1 enabled;
    // Case c{} leaves every other dimension at value 0.
    std::vector<Case> cases;
    for (int cg = 0; cg < 4; ++cg)
        for (int rot = 0; rot < 2; ++rot)
            for (int cube = 0; cube < 2; ++cube)
                for (int fn = 0; fn < VALUES[D_FN1]; ++fn) {
                    Case c{};
                    c[D_TEXTURES] = 1;
                    c[D_CG1] = cg;
                    c[D_ROT1] = rot;
                    c[D_CUBE1] = cube;
                    c[D_FN1] = fn;
                    cases.push_back(c);
                }
    return cases;
}

class ShaderCompileTest : public ShaderGenTest {
protected:
    // Shader objects keyed by their text, so each distinct text compiles once across all cases.
    // TearDown deletes them along with the programs.
    std::map<std::string, GLuint> compiled;   // text -> shader object
    std::vector<GLuint> programs;
    // refs[0] is a 2D bitmap and refs[1] a cube map; a case's cube value picks the index.
    int32_t refs[2] = {};
    // Three constant lights with bases 0, 0.1 and 0.2, and three animated ones. The first two
    // serve light1 and light2, and the third serves the fog colour.
    int32_t lights_plain[3] = {};
    int32_t lights_anim[3] = {};

    void SetUp() override {
        ShaderGenTest::SetUp();
        ASSERT_TRUE(test_gl_context());
        refs[0] = texture_ref(TEXTURE_KIND_BITMAP);
        refs[1] = texture_ref(TEXTURE_KIND_CUBEMAP);
        for (int i = 0; i < 3; ++i) {
            lights_plain[i] = light(0.1f * float(i));
            lights_anim[i] = light(0.0f, true);
        }
    }
    void TearDown() override {
        for (auto& [text, shader] : compiled) glDeleteShader(shader);
        for (GLuint program : programs) glDeleteProgram(program);
        ShaderGenTest::TearDown();
    }

    void configure(Material* m, const Case& c) {
        // Rows follow the D_TEXTURES values and say which of textures 1, 2 and 3 each value
        // enables.
        static const bool USED[7][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 1}, {0, 0, 1}};
        // FN1 and FN2 turn a value index into a function number. 9 is the unknown function of
        // UnknownTextureTwoFunctionKeepsTextureOneResult, and 7 likewise lies outside 0..3.
        static const int FN1[] = {0, 1, 2, 3, 7};
        static const int FN2[] = {0, 1, 2, 3, 4, 5, 9};
        int32_t* slots[3] = {&m->texture1, &m->texture2, &m->texture3};
        for (int k = 0; k < 3; ++k) {
            *slots[k] = USED[c[D_TEXTURES]][k] ? refs[c[D_CUBE1 + k]] : 0;
            m->cgenmode[k] = uint8_t(c[D_CG1 + k]);
            m->rotation[k] = uint8_t(c[D_ROT1 + k]);
        }
        m->function[0] = uint8_t(FN1[c[D_FN1]]);
        m->function[1] = uint8_t(FN2[c[D_FN2]]);
        m->function[2] = uint8_t(c[D_FN3]);
        // Animated lights all use Variables 100 and up, so choosing plain or animated switches
        // both lights at once.
        const int32_t* lights = c[D_LIGHT_ANIM] ? lights_anim : lights_plain;
        m->light1 = (c[D_LIGHTS] == 1 || c[D_LIGHTS] == 3) ? lights[0] : 0;
        m->light2 = c[D_LIGHTS] >= 2 ? lights[1] : 0;
        m->fogtype = uint8_t(c[D_FOG] == 0 ? 0 : c[D_FOG]);
        // Fog values 3 and 4 add a colour from the third light, plain or animated.
        m->fogcolor = c[D_FOG] == 3 ? lights_plain[2] : c[D_FOG] == 4 ? lights_anim[2] : 0;
        m->fogstart = anim_constant(1.0f);
        m->fogend = anim_constant(5.0f);
        // Values 2 and 4 animate both ends of the fog range.
        if (c[D_FOG] == 2 || c[D_FOG] == 4) {
            m->fogstart = anim_variable(1);
            m->fogend = anim_variable(2);
            m->dynamic_switches[MATERIAL_FOGSTART] = m->dynamic_switches[MATERIAL_FOGEND] = 1;
        }
        if (c[D_COLOUR_ANIM] >= 1) {
            m->green = anim_variable(3);
            m->dynamic_switches[MATERIAL_GREEN] = 1;
        }
        if (c[D_COLOUR_ANIM] == 2) {
            m->red = m->blue = m->alpha = anim_variable(4);
            m->dynamic_switches[MATERIAL_RED] = m->dynamic_switches[MATERIAL_BLUE] =
                m->dynamic_switches[MATERIAL_ALPHA] = 1;
        }
        m->normalization = uint8_t(c[D_NORMALIZE]);
    }

    // Compiles a text once; the empty string when it compiled without a log.
    std::string compile(GLenum type, const std::string& text, GLuint* shader) {
        // A text already seen returns its cached shader and an empty result without compiling
        // again. A non-empty info log fails like a failed status, so warnings fail the test too.
        auto found = compiled.find(text);
        if (found != compiled.end()) {
            *shader = found->second;
            return "";
        }
        *shader = glCreateShader(type);
        const char* source = text.c_str();
        glShaderSource(*shader, 1, &source, nullptr);
        glCompileShader(*shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
        char log[1024] = {};
        glGetShaderInfoLog(*shader, sizeof log, nullptr, log);
        // The shader is cached even when it failed, so TearDown still deletes it.
        compiled[text] = *shader;
        if (ok != GL_TRUE || log[0]) return std::string("compile: ") + log;
        return "";
    }

    void check_all(const std::vector<Case>& cases) {
        // Shader pairs already linked; a repeated pair is skipped.
        std::set<std::pair<GLuint, GLuint>> linked;
        for (const Case& c : cases) {
            Material* m = material();
            configure(m, c);
            generate(m);
            const std::string vs = vertex(m), fs = fragment(m);
            std::string label;
            // The label lists the case's values in enum order, so a failing case can be rebuilt by
            // hand.
            for (int v : c) label += std::to_string(v) + " ";
            GLuint v = 0, f = 0;
            const std::string vs_error = compile(GL_VERTEX_SHADER, vs, &v);
            // An ASSERT failure returns from check_all, stopping at the first failing case and
            // printing its label and text.
            ASSERT_EQ(vs_error, "") << label << "\n" << vs;
            const std::string fs_error = compile(GL_FRAGMENT_SHADER, fs, &f);
            ASSERT_EQ(fs_error, "") << label << "\n" << fs;
            if (!linked.insert({v, f}).second) continue;
            const GLuint program = glCreateProgram();
            programs.push_back(program);
            glAttachShader(program, v);
            glAttachShader(program, f);
            glLinkProgram(program);
            GLint ok = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &ok);
            char log[1024] = {};
            glGetProgramInfoLog(program, sizeof log, nullptr, log);
            // Linking must both succeed and leave an empty log.
            ASSERT_TRUE(ok == GL_TRUE && log[0] == 0) << label << "\nlink: " << log << "\n" << vs << "\n" << fs;
        }
    }
};

TEST_F(ShaderCompileTest, EveryPairOfSettingsCompilesAndLinksCleanly) {
    const std::vector<Case> cases = pairwise_cases();
    // Any pairwise cover needs at least 7 × 7 = 49 cases, for the texture choices against the
    // second-texture functions, so more than 40 is a floor the greedy result must clear.
    EXPECT_GT(cases.size(), 40u);
    // Records the case count as a property in the test report.
    RecordProperty("cases", int(cases.size()));
    check_all(cases);
}

TEST_F(ShaderCompileTest, EverySingleTextureSettingCompilesAndLinksCleanly) {
    // Covers every combination of texture 1's four settings, which the pairwise cover only meets
    // in pairs.
    check_all(single_texture_cases());
}

}  // namespace
