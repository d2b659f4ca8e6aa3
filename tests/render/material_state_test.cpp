// Tests of the fixed-function material state: pixels drawn on Mesa after
// material_apply_fixed (blend codes, lights, fog, every combine function,
// wrap modes, the two-pass plan against the one-pass picture), the GL state it
// leaves (texture generation, texture matrices, combiner variants, unit
// limits), texture resolution through TextureRefs, and the pure pass plan.
// Depends on: render/material_state.h, demo (Demo, Material, Light,
// Variable), gen (texture records, Effect2D), tests/support/gl_context.h.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "demo/light.h"
#include "demo/demo.h"
#include "demo/material.h"
#include "demo/variable.h"
#include "gen/effect.h"
#include "gen/procedural.h"
#include "gen/texture.h"
#include "demo_builder.h"
#include "gl_context.h"
#include "platform/caps.h"
#include "render/material_prepare.h"
#include "render/material_state.h"
#include "render/transforms.h"
#include "storage/pool.h"

namespace {

// The target is 16 by 16 pixels, so the centre pixel is (8, 8). The quad covers the whole target,
// so the centre always lies on it. TOLERANCE allows a difference of 3/255, about 0.012, per
// channel.
constexpr int TARGET_SIDE = 16;
constexpr int CENTRE = TARGET_SIDE / 2;
constexpr int TOLERANCE = 3;   // 8-bit steps

using Rgba = TestRgba;

// Four corners at z = 0, running counter-clockwise as seen from +z. With identity matrices they
// fill the whole viewport. Every normal faces +z, towards the default eye.
const float QUAD_POSITIONS[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
const float QUAD_NORMALS[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
// Unit texture coordinates: s follows x and t follows y, from 0 at the lower left to 1 at the
// upper right.
const float QUAD_UV[] = {0, 0, 1, 0, 1, 1, 0, 1};
// s runs 0..2 across the quad: the right half samples outside the texture.
const float QUAD_UV_WIDE[] = {0, 0, 2, 0, 2, 1, 0, 1};

// No array buffer is bound, so the vertex and normal pointers read the client arrays above.
// Texture coordinate arrays are not touched here; they keep whatever material_apply_fixed set on
// each unit. Both arrays are switched off afterwards, so later state checks and draws start clean.
void draw_quad() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, QUAD_POSITIONS);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, QUAD_NORMALS);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// Reads one framebuffer pixel and scales its bytes to 0..1 floats.
Rgba read_pixel(int x = CENTRE, int y = CENTRE) {
    const std::array<uint8_t, 4> p = test_gl_pixel(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

::testing::AssertionResult near_rgb(const Rgba& got, const Rgba& want, int channels = 3) {
    // Each wanted channel is clamped first because the framebuffer saturates. For example, src 0.8
    // plus dst 0.2 gives 1.0, and 0.2 - 0.8 is stored as 0. A channel fails when it differs by
    // more than TOLERANCE steps. Alpha is compared only when channels is 4.
    for (int c = 0; c < channels; ++c) {
        const float w = std::clamp(want[c], 0.0f, 1.0f);
        if (std::fabs(got[c] - w) * 255.0f > TOLERANCE)
            return ::testing::AssertionFailure()
                   << "channel " << c << ": got " << got[c] << " (" << got[0] << ", " << got[1] << ", " << got[2]
                   << ", " << got[3] << "), want " << w;
    }
    return ::testing::AssertionSuccess();
}

// Rounds to the nearest byte, the way a texel stores the value. byte_value maps that byte back to
// a float, so 0.2 becomes 51/255.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(v * 255.0f)); }
float byte_value(float v) { return to_byte(v) / 255.0f; }   // what a texel stores

// Reads the texture environment of the active server unit, so callers select the unit first.
GLint env_int(GLenum name) {
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
    return value;
}

GLint get_int(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Texture enables, environments and matrices follow the server unit. Coordinate arrays follow the
// client unit. Both are switched so that each kind of query sees the same unit.
void select_unit(int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glClientActiveTexture(GL_TEXTURE0 + unit);
}

// Swaps the pool for a new one whose records are record_size bytes, so that test_add_record can
// store that type in it. The pointer is taken by reference, so the demo's field is updated.
void sized_pool(HandlePool*& pool, uint32_t record_size) {
    pool_destroy(pool);
    pool = pool_create(record_size);
}

template <typename T>
T* add_record(HandlePool* pool, uint32_t* handle) {
    return test_add_record<T>(pool, handle);
}

Material plain_material(const Rgba& colour) {
    Material m{};
    test_flat_colour(&m, colour);
    return m;
}

// Each test gets a fresh demo, a 16 by 16 RGBA target and clean fixed-function state. Every GL
// texture and buffer a test makes is recorded in `textures` or `buffers` and deleted in TearDown.
// `caps` is a copy of the driver's capabilities that tests overwrite to pick code paths.
class MaterialStateTest : public ::testing::Test {
protected:
    Demo* demo = nullptr;
    RenderCaps caps{};
    TestFramebuffer target;
    std::vector<GLuint> textures;
    std::vector<GLuint> buffers;

    void SetUp() override {
        ASSERT_TRUE(test_gl_context());
        caps = test_gl_caps();
        // By default texture coordinates come from texcoord_sources.arrays. Three units are
        // assumed whatever the driver has; single tests lower or raise this.
        caps.vbo = 0;   // client arrays unless a test says otherwise
        caps.pbo = 0;
        caps.texture_units = 3;
        demo = demo_create();
        // Each demo pool is rebuilt for the record type the helpers add to it.
        sized_pool(demo->lights, sizeof(Light));
        sized_pool(demo->variables, sizeof(Variable));
        sized_pool(demo->texture_refs, sizeof(TextureRef));
        sized_pool(demo->bitmaps, sizeof(Bitmap));
        sized_pool(demo->cubemaps, sizeof(Cubemap));
        sized_pool(demo->procedural_textures, sizeof(ProceduralTexture));
        sized_pool(demo->effects2d, sizeof(Effect2D));

        // Draw into an RGBA target so that alpha can be read back.
        ASSERT_TRUE(target.create(TARGET_SIDE, TARGET_SIDE));
        glDisable(GL_SCISSOR_TEST);

        // The start-up state of the fixed-function path, and clean texture units.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Unit 3 is cleared as well, even though caps allows only units 0 to 2, because
        // gl_built_matrix uses it as a scratch unit.
        for (int unit = 0; unit < 4; ++unit) {
            select_unit(unit);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
        }
        select_unit(0);
        // Blending is on but set to (one, zero), so a fragment replaces the target until a
        // material changes the blend state.
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ZERO);
        glShadeModel(GL_SMOOTH);
        // With colour material, glColor sets both ambient and diffuse. The global ambient is zero,
        // so a lit pixel is colour × (light ambient + light diffuse × N·L).
        glEnable(GL_COLOR_MATERIAL);
        const GLfloat no_ambient[] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, no_ambient);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        glDisable(GL_LIGHTING);
        for (GLenum light : {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2}) glDisable(light);
        glDisable(GL_FOG);
        glDepthFunc(GL_LEQUAL);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // Every unit reads the unit-square coordinates from client memory until a test points a
        // unit elsewhere.
        transforms_reset();
        for (uint32_t i = 0; i < MATERIAL_UNIT_COUNT; ++i) {
            texcoord_sources.arrays[i] = QUAD_UV;
            texcoord_sources.buffers[i] = 0;
        }
    }

    // Units are switched off before the target and textures go, so no unit keeps a binding to a
    // deleted name. The final glGetError check turns any GL error left by the test into a failure.
    void TearDown() override {
        for (int unit = 0; unit < 4; ++unit) {
            select_unit(unit);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        select_unit(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glBlendEquation(GL_FUNC_ADD);
        target.release();
        if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        if (!buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
        texcoord_sources = TexCoordSources{};
        demo_unload(nullptr, demo, &caps);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // A w x h RGBA texture with nearest filtering and no mipmaps.
    GLuint texture_2d(int w, int h, const std::vector<uint8_t>& rgba) {
        // test_texture_rgba is called with GL_NEAREST, so a sample returns one texel's exact bytes
        // and is never filtered.
        textures.push_back(test_texture_rgba(w, h, rgba, GL_NEAREST));
        return textures.back();
    }
    // A one-texel texture. Every texture coordinate samples this colour, as rounded by to_byte.
    GLuint texel(const Rgba& c) {
        return texture_2d(1, 1, {to_byte(c[0]), to_byte(c[1]), to_byte(c[2]), to_byte(c[3])});
    }
    // One-colour cube map.
    GLuint cube_texture(const Rgba& c) {
        // All six faces hold the same colour, so every reflection vector samples it. Nearest
        // filters are set because the default minification filter needs mipmaps, and without them
        // the cube map would be incomplete.
        GLuint texture = 0;
        glGenTextures(1, &texture);
        textures.push_back(texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
        const uint8_t bytes[4] = {to_byte(c[0]), to_byte(c[1]), to_byte(c[2]), to_byte(c[3])};
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         bytes);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    int32_t texture_ref(uint8_t kind, uint32_t id) { return test_texture_ref(demo, kind, id); }
    uint32_t bitmap(GLuint texture) { return test_bitmap(demo, texture); }
    // A TextureRef to a new Bitmap holding `texture`.
    int32_t bitmap_ref(GLuint texture) { return test_bitmap_ref(demo, texture); }
    int32_t cubemap_ref(GLuint texture) { return test_cubemap_ref(demo, texture); }

    int32_t light(const Rgba& ambient, const Rgba& diffuse, const Rgba& position) {
        return test_light(demo, ambient, diffuse, position);
    }
    // A Variable that is `value` at every time.
    uint32_t constant_variable(float value) { return test_constant_variable(demo, value); }

    // material_apply_fixed takes yaw and pitch before time, so the arguments are reordered here.
    void apply(const Material& m, uint32_t time = 0, float yaw = 0, float pitch = 0) {
        material_apply_fixed(&m, demo, yaw, pitch, time, &caps);
    }
    // One single-pass draw, read back at the centre pixel.
    Rgba draw(const Material& m) {
        apply(m);
        draw_quad();
        return read_pixel();
    }
    // Draws the material the way the scene renderer follows its pass plan.
    Rgba draw_planned(Material& m) {
        // Without a plan, or with a one-pass plan, the material is drawn as it is. Otherwise pass
        // 0 draws first_pass and every later pass draws second_pass. The pixel is read only after
        // all passes, so the second pass's blend has combined with the first pass's result.
        const PassPlan* plan = m.pass_plan;
        if (!plan || plan->single_pass) return draw(m);
        for (uint32_t pass = 0; pass < plan->pass_count; ++pass) {
            apply(pass == 0 ? plan->first_pass : plan->second_pass);
            draw_quad();
        }
        return read_pixel();
    }
};

// --- blending -------------------------------------------------------------

TEST_F(MaterialStateTest, BlendCodesCombineColourWithTarget) {
    // With a = 0.5, code 0 gives 0.8 × 0.5 + 0.2 × 0.5 = 0.5 in red. Code 4 gives 0.2 - 0.4 =
    // -0.2, clamped to 0, then 0.1 and 0.5. Alpha is not compared, so the zero alphas in `want`
    // are placeholders.
    const Rgba dst = {0.2f, 0.4f, 0.6f, 1.0f};
    const Rgba src = {0.8f, 0.6f, 0.2f, 0.5f};
    const float a = src[3];
    struct Case {
        uint8_t code;
        Rgba want;
    };
    // The state in force before the material: reverse subtract of (one, one).
    const Rgba earlier = {dst[0] - src[0], dst[1] - src[1], dst[2] - src[2], 0};
    const Case cases[] = {
        {0, {src[0] * a + dst[0] * (1 - a), src[1] * a + dst[1] * (1 - a), src[2] * a + dst[2] * (1 - a), 0}},
        {1, {src[0] + dst[0], src[1] + dst[1], src[2] + dst[2], 0}},
        {2, src},
        {3, {src[0] + dst[0] * (1 - a), src[1] + dst[1] * (1 - a), src[2] + dst[2] * (1 - a), 0}},
        {4, {dst[0] - src[0] * a, dst[1] - src[1] * a, dst[2] - src[2] * a, 0}},
        {5, earlier},
        {7, earlier},
        {255, earlier},
    };
    // Each case clears to dst and sets reverse subtract (one, one) first. Codes that change
    // nothing then leave that same earlier state visible.
    for (const Case& c : cases) {
        glClearColor(dst[0], dst[1], dst[2], dst[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glBlendFunc(GL_ONE, GL_ONE);
        Material m = plain_material(src);
        m.blend_function = c.code;
        EXPECT_TRUE(near_rgb(draw(m), c.want)) << "blend code " << int(c.code);
    }
}

TEST_F(MaterialStateTest, BlendEquationIsLeftAloneWithoutBlendSubtract) {
    // The test needs the extension; it then hides it by clearing GLEW's flag, so that apply takes
    // its path for drivers without blend subtract.
    ASSERT_TRUE(GLEW_EXT_blend_subtract);
    glBlendEquation(GL_FUNC_ADD);
    const GLboolean saved = __GLEW_EXT_blend_subtract;
    __GLEW_EXT_blend_subtract = GL_FALSE;
    Material m = plain_material({1, 1, 1, 1});
    m.blend_function = BLEND_SUBTRACT;
    // Without the extension, BLEND_SUBTRACT still sets (src alpha, one) but leaves the equation at
    // add.
    apply(m);
    // The flag is restored before the checks, so the second apply sees the extension.
    __GLEW_EXT_blend_subtract = saved;
    EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), GL_ONE);

    apply(m);
    EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    // A non-subtract code with the core equation sets the equation back to add.
    material_blend_apply(BLEND_ALPHA, BLEND_EQUATION_CORE);
    EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
}

// --- switches and colour --------------------------------------------------

TEST_F(MaterialStateTest, SwitchesFollowTheMaterial) {
    // The value 9 checks that any nonzero switch counts as on, not only 1.
    for (uint8_t on : {uint8_t{1}, uint8_t{0}, uint8_t{9}}) {
        Material m = plain_material({1, 1, 1, 1});
        m.backface_culling = on;
        m.depth_test = on;
        m.normalization = on;
        m.wireframe = on;
        m.linewidth = anim_constant(3.0f);
        apply(m);
        const GLboolean want = on ? GL_TRUE : GL_FALSE;
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), want);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), want);
        EXPECT_EQ(glIsEnabled(GL_NORMALIZE), want);
        GLint mode[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        // GL_POLYGON_MODE returns the front mode first. Wireframe draws lines and otherwise fills.
        EXPECT_EQ(mode[0], on ? GL_LINE : GL_FILL);
        if (on) {
            GLfloat width = 0;
            glGetFloatv(GL_LINE_WIDTH, &width);
            EXPECT_FLOAT_EQ(width, 3.0f);
        }
    }
}

TEST_F(MaterialStateTest, ColourComesFromConstantsAndVariables) {
    Material m = plain_material({0.5f, 0.5f, 0.5f, 0.5f});
    // The red channel comes from a Variable only while its dynamic switch is set. The constant
    // Variable reads 0.25 at time 40.
    m.red = anim_variable(constant_variable(0.25f));
    m.dynamic_switches[MATERIAL_RED] = 1;
    m.blue = anim_variable(77);   // names no Variable: reads as 0
    m.dynamic_switches[MATERIAL_BLUE] = 1;
    apply(m, 40);
    GLfloat colour[4] = {};
    // Only the current colour is checked; nothing is drawn. Green and alpha keep the 0.5 from
    // plain_material.
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
}

TEST_F(MaterialStateTest, NullMaterialChangesNothing) {
    glEnable(GL_CULL_FACE);
    // With a null material the call returns before changing any state, so culling stays on.
    material_apply_fixed(nullptr, demo, 0, 0, 0, &caps);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

// --- lights ---------------------------------------------------------------

TEST_F(MaterialStateTest, TwoLightsAddUpAndMissingOnesAreOff) {
    const Rgba grey = {0.6f, 0.6f, 0.6f, 1.0f};
    // Far along +z, so every vertex of the quad sees it straight on.
    const Rgba far = {0, 0, 1000, 0};
    const int32_t l1 = light({0.2f, 0.2f, 0.2f, 0}, {0.5f, 0.5f, 0.5f, 0}, far);
    const int32_t l2 = light({0, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 0}, far);
    struct Case {
        int32_t light1, light2;
        float want;   // grey times the summed light
    };
    // Light 1 alone gives 0.6 × (0.2 + 0.5) = 0.42. Adding light 2's diffuse gives 0.6 × 0.95 =
    // 0.57. An unlit pixel keeps the plain colour 0.6.
    const Case cases[] = {
        {l1, 0, 0.6f * 0.7f},
        {l1, l2, 0.6f * 0.95f},
        {0, l2, 0.6f},       // light2 alone does not light
        {99, 0, 0.6f},       // light1 names no Light: unlit
        {l1, 99, 0.6f * 0.7f},
    };
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        Material m = plain_material(grey);
        m.light1 = c.light1;
        m.light2 = c.light2;
        const Rgba got = draw(m);
        EXPECT_TRUE(near_rgb(got, {c.want, c.want, c.want, 1})) << c.light1 << ", " << c.light2;
        // Lighting is on only when light1 resolves. Light 1 always maps to GL_LIGHT1 and light 2
        // to GL_LIGHT2; GL_LIGHT0 is never enabled here.
        const bool lit = c.light1 == l1;
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), lit ? GL_TRUE : GL_FALSE);
        if (lit) {
            EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
            EXPECT_EQ(glIsEnabled(GL_LIGHT2), c.light2 == l2 ? GL_TRUE : GL_FALSE);
            EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
        }
    }
}

TEST_F(MaterialStateTest, LightValuesGoIntoTheGlLightThroughTheView) {
    const int32_t l = light({0.1f, 0.2f, 0.3f, 0}, {0.4f, 0.5f, 0.6f, 0}, {1, 2, 3, 0});
    Light* record = pool_get<Light>(demo->lights, static_cast<uint32_t>(l));
    // The second diffuse component reads 0.75 from a Variable, selected by its bit in
    // dynamic_flags. It comes back below as the diffuse green.
    record->values[LIGHT_DIFFUSE + 1] = anim_variable(constant_variable(0.75f));
    record->dynamic_flags = 1u << (LIGHT_DIFFUSE + 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The light is placed under this modelview, so (1, 2, 3) becomes (1, 2, 3 - 5) in eye space.
    glTranslatef(0, 0, -5);   // the camera's view
    Material m = plain_material({1, 1, 1, 1});
    m.light1 = l;
    apply(m, 12);
    // GL stores light positions already in eye space, so resetting the modelview before the query
    // does not change the values read.
    glLoadIdentity();
    GLfloat v[4];
    glGetLightfv(GL_LIGHT1, GL_POSITION, v);
    EXPECT_FLOAT_EQ(v[0], 1);
    EXPECT_FLOAT_EQ(v[1], 2);
    EXPECT_FLOAT_EQ(v[2], -2);
    // w is read back as 1 even though the record's position has w = 0.
    EXPECT_FLOAT_EQ(v[3], 1);
    glGetLightfv(GL_LIGHT1, GL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.1f);
    EXPECT_FLOAT_EQ(v[2], 0.3f);
    // The ambient and diffuse alphas are set to 1, although the record's alpha is 0.
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[0], 0.4f);
    EXPECT_FLOAT_EQ(v[1], 0.75f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
}

// --- fog ------------------------------------------------------------------

TEST_F(MaterialStateTest, LinearFogMixesTowardsTheFogColour) {
    // A small quad one unit in front of the eye: fog coordinate 1, halfway
    // between fogstart 0 and fogend 2.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The orthographic box spans ±0.01, and the quad is scaled to the same size, so it still fills
    // the target.
    glOrtho(-0.01, 0.01, -0.01, 0.01, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -1);
    glScalef(0.01f, 0.01f, 1);
    const int32_t blue = light({0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0});
    struct Case {
        uint8_t fogtype;
        int32_t fogcolor;
        GLint hint_before, hint_after;
        Rgba want;
    };
    // Linear fog factor f = (2 - 1) / (2 - 0) = 0.5, and the pixel is f × red + (1 - f) × fog
    // colour. With blue that gives (0.5, 0, 0.5); with white, (1, 0.5, 0.5). fogcolor names a
    // Light, whose diffuse is used. Type 1 sets the hint to fastest and type 2 to nicest. Type 3
    // leaves whatever hint was set before.
    const Case cases[] = {
        {0, blue, GL_DONT_CARE, GL_DONT_CARE, {1, 0, 0, 1}},
        {1, blue, GL_DONT_CARE, GL_FASTEST, {0.5f, 0, 0.5f, 1}},
        {2, 0, GL_DONT_CARE, GL_NICEST, {1, 0.5f, 0.5f, 1}},      // no fog colour: white
        {3, 99, GL_NICEST, GL_NICEST, {1, 0.5f, 0.5f, 1}},         // names no Light: white
        {3, blue, GL_FASTEST, GL_FASTEST, {0.5f, 0, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Each case sets its own starting hint so that a kept hint can be told apart from a set
        // one.
        glHint(GL_FOG_HINT, static_cast<GLenum>(c.hint_before));
        Material m = plain_material({1, 0, 0, 1});
        m.fogtype = c.fogtype;
        m.fogcolor = c.fogcolor;
        m.fogstart = anim_constant(0.0f);
        m.fogend = anim_variable(constant_variable(2.0f));
        // fogend comes from its Variable, 2, only because its dynamic switch is on.
        m.dynamic_switches[MATERIAL_FOGEND] = 1;
        EXPECT_TRUE(near_rgb(draw(m), c.want)) << "fogtype " << int(c.fogtype);
        EXPECT_EQ(glIsEnabled(GL_FOG), c.fogtype ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(get_int(GL_FOG_HINT), c.hint_after) << "fogtype " << int(c.fogtype);
        if (c.fogtype) {
            EXPECT_EQ(get_int(GL_FOG_MODE), GL_LINEAR);
            GLfloat end = 0;
            glGetFloatv(GL_FOG_END, &end);
            EXPECT_FLOAT_EQ(end, 2.0f);
        }
    }
}

// --- texture combiners ----------------------------------------------------

const Rgba T0 = {0.2f, 0.4f, 0.1f, 0.6f};
const Rgba T1 = {0.3f, 0.1f, 0.5f, 0.8f};
const Rgba T2 = {0.4f, 0.2f, 0.2f, 1.0f};
const Rgba PRIMARY = {0.5f, 0.25f, 1.0f, 0.5f};

// The value a texel stores for each channel of c, as compared against the picture.
Rgba texel_value(const Rgba& c) { return {byte_value(c[0]), byte_value(c[1]), byte_value(c[2]), byte_value(c[3])}; }

TEST_F(MaterialStateTest, UnitZeroCombineFunctions) {
    const Rgba t = texel_value(T0);
    const Rgba p = PRIMARY;
    struct Case {
        uint8_t function;
        Rgba want;
    };
    // Function 0 modulates all four channels, 1 takes alpha from the texture, 2 replaces, and 3
    // adds. In 3, blue 1.0 + 0.1 and alpha 0.5 + 0.6 both saturate to 1.
    const Case cases[] = {
        {0, {p[0] * t[0], p[1] * t[1], p[2] * t[2], p[3] * t[3]}},
        {1, {p[0] * t[0], p[1] * t[1], p[2] * t[2], t[3]}},
        {2, t},
        {3, {p[0] + t[0], p[1] + t[1], p[2] + t[2], p[3] + t[3]}},
    };
    const int32_t ref = bitmap_ref(texel(T0));
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        Material m = plain_material(p);
        m.texture1 = ref;
        m.function[0] = c.function;
        EXPECT_TRUE(near_rgb(draw(m), c.want, 4)) << "function " << int(c.function);
        select_unit(0);
        // Every function here is set up through the combine environment rather than the older
        // modes.
        EXPECT_EQ(env_int(GL_TEXTURE_ENV_MODE), GL_COMBINE);
    }
}

TEST_F(MaterialStateTest, UnitOneCombineFunctions) {
    const Rgba a = texel_value(T0);   // unit 0 replaces: previous = T0
    const Rgba b = texel_value(T1);
    const Rgba p = PRIMARY;
    // Dot3 scales the dot product of (value - 0.5) vectors by 4 and puts the result in all three
    // colour channels. For these texels it is about 0.4.
    const float dot = 4 * ((b[0] - 0.5f) * (a[0] - 0.5f) + (b[1] - 0.5f) * (a[1] - 0.5f) +
                           (b[2] - 0.5f) * (a[2] - 0.5f));
    // Interpolates from the previous colour a towards the texture b by f. Function 3 uses the
    // primary colour per channel, and function 4 uses primary alpha 0.5, the midpoint.
    auto mix = [&](int k, float f) { return b[k] * f + a[k] * (1 - f); };
    struct Case {
        uint8_t function;
        Rgba want;
    };
    // Every function except 5 takes alpha from the unit's texture. Function 5 keeps the previous
    // alpha.
    const Case cases[] = {
        {0, {b[0] + a[0], b[1] + a[1], b[2] + a[2], b[3]}},
        {1, {a[0] * b[0], a[1] * b[1], a[2] * b[2], b[3]}},
        {2, {dot, dot, dot, b[3]}},
        {3, {mix(0, p[0]), mix(1, p[1]), mix(2, p[2]), b[3]}},
        {4, {mix(0, p[3]), mix(1, p[3]), mix(2, p[3]), b[3]}},
        {5, {b[0] + a[0], b[1] + a[1], b[2] + a[2], a[3]}},
    };
    const int32_t r0 = bitmap_ref(texel(T0));
    const int32_t r1 = bitmap_ref(texel(T1));
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        Material m = plain_material(p);
        m.texture1 = r0;
        m.function[0] = COMBINE0_REPLACE;
        m.texture2 = r1;
        m.function[1] = c.function;
        EXPECT_TRUE(near_rgb(draw(m), c.want, 4)) << "function " << int(c.function);
    }
}

// Three code paths depending on the combiner extensions caps lists. The tests of unit 2's
// environment follow the draw.
TEST_F(MaterialStateTest, UnitTwoCombineByRenderCaps) {
    const Rgba a = texel_value(T0);
    const Rgba t = texel_value(T2);
    const Rgba p = PRIMARY;
    struct Case {
        const char* name;
        uint8_t nv, ati;
        bool primary_applied;
    };
    const Case cases[] = {{"nv_combine4", 1, 0, true}, {"ati_combine3", 0, 1, true}, {"neither", 0, 0, false}};
    // Unit 1 adds black, so the previous colour reaching unit 2 is T0.
    const int32_t r0 = bitmap_ref(texel(T0));
    const int32_t r1 = bitmap_ref(texel({0, 0, 0, 1}));
    const int32_t r2 = bitmap_ref(texel(T2));
    for (const Case& c : cases) {
        caps.nv_combine4 = c.nv;
        caps.ati_combine3 = c.ati;
        glClear(GL_COLOR_BUFFER_BIT);
        Material m = plain_material(p);
        m.texture1 = r0;
        m.function[0] = COMBINE0_REPLACE;
        m.texture2 = r1;
        m.function[1] = COMBINE1_ADD;
        m.texture3 = r2;
        m.function[2] = COMBINE2_MODULATE_ADD;
        Rgba want{};
        // In red, with the combiners t × p + a = 0.4 × 0.5 + 0.2 = 0.4; without them t + a = 0.6.
        for (int k = 0; k < 3; ++k) want[k] = (c.primary_applied ? t[k] * p[k] : t[k]) + a[k];
        EXPECT_TRUE(near_rgb(draw(m), want)) << c.name;

        select_unit(2);
        if (c.nv) {
            EXPECT_EQ(env_int(GL_TEXTURE_ENV_MODE), GL_COMBINE4_NV);
            EXPECT_EQ(env_int(GL_COMBINE_RGB), GL_ADD);
            EXPECT_EQ(env_int(GL_SOURCE0_RGB), GL_TEXTURE);
            EXPECT_EQ(env_int(GL_SOURCE1_RGB), GL_PRIMARY_COLOR);
            EXPECT_EQ(env_int(GL_SOURCE2_RGB), GL_PREVIOUS);
            // The NV form is Arg0 × Arg1 + Arg2 × Arg3. Arg3 is the constant alpha, 1, so the
            // previous colour is added unscaled.
            EXPECT_EQ(env_int(GL_SOURCE3_RGB_NV), GL_CONSTANT);
            EXPECT_EQ(env_int(GL_OPERAND3_RGB_NV), GL_SRC_ALPHA);
            GLfloat constant[4] = {};
            glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
            EXPECT_FLOAT_EQ(constant[3], 1.0f);
        } else if (c.ati) {
            EXPECT_EQ(env_int(GL_TEXTURE_ENV_MODE), GL_COMBINE);
            // The ATI form is Arg0 × Arg2 + Arg1, which is texture × primary + previous.
            EXPECT_EQ(env_int(GL_COMBINE_RGB), GL_MODULATE_ADD_ATI);
            EXPECT_EQ(env_int(GL_SOURCE0_RGB), GL_TEXTURE);
            EXPECT_EQ(env_int(GL_SOURCE1_RGB), GL_PREVIOUS);
            EXPECT_EQ(env_int(GL_SOURCE2_RGB), GL_PRIMARY_COLOR);
        } else {
            EXPECT_EQ(env_int(GL_TEXTURE_ENV_MODE), GL_COMBINE);
            EXPECT_EQ(env_int(GL_COMBINE_RGB), GL_ADD);
            EXPECT_EQ(env_int(GL_SOURCE0_RGB), GL_TEXTURE);
            EXPECT_EQ(env_int(GL_SOURCE1_RGB), GL_PREVIOUS);
        }
        // Unit 0 is selected again, since draw() and later cases assume it is active.
        select_unit(0);
    }
}

TEST_F(MaterialStateTest, FunctionsOutsideTheTableKeepTheEnvironment) {
    const int32_t r0 = bitmap_ref(texel(T0));
    const int32_t r1 = bitmap_ref(texel(T1));
    const int32_t r2 = bitmap_ref(texel(T2));
    for (int unit = 0; unit < 3; ++unit) {
        select_unit(unit);
        // DECAL is set first so that any environment write by apply would show.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    }
    Material m = plain_material({1, 1, 1, 1});
    m.texture1 = r0;
    // Each function is out of range for its unit; the test expects 1 to be out of range for unit
    // 2. The environments stay DECAL, but the textures are still enabled.
    m.function[0] = COMBINE_UNIT0_COUNT;
    m.texture2 = r1;
    m.function[1] = COMBINE_UNIT1_COUNT;
    m.texture3 = r2;
    m.function[2] = 1;
    apply(m);
    for (int unit = 0; unit < 3; ++unit) {
        select_unit(unit);
        EXPECT_EQ(env_int(GL_TEXTURE_ENV_MODE), GL_DECAL) << "unit " << unit;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "unit " << unit;
    }
}

// --- wrap, coordinates, matrices ------------------------------------------

TEST_F(MaterialStateTest, WrapModesRepeatClampOrKeep) {
    // Left texel red, right texel green; s = 1.25 lies right of the texture.
    const GLuint texture = texture_2d(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    const int32_t ref = bitmap_ref(texture);
    texcoord_sources.arrays[0] = QUAD_UV_WIDE;
    // Pixel column 10 has its centre at x = 0.3125, so s = 1.3125. Repeat wraps this to 0.3125,
    // which is red; clamping gives the edge texel, green.
    const int x = TARGET_SIDE * 5 / 8;
    struct Case {
        uint8_t wrapmode;
        GLint before, after;
        Rgba want;
    };
    // Each case starts from a wrap mode the material should change, so a kept mode and a set mode
    // differ. Wrapmode 200 leaves the REPEAT set before.
    const Case cases[] = {
        {0, GL_CLAMP_TO_EDGE, GL_REPEAT, {1, 0, 0, 1}},
        {1, GL_REPEAT, GL_CLAMP_TO_EDGE, {0, 1, 0, 1}},
        {2, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, {0, 1, 0, 1}},
        {200, GL_REPEAT, GL_REPEAT, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.before);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.before);
        glClear(GL_COLOR_BUFFER_BIT);
        Material m = plain_material({1, 1, 1, 1});
        m.texture1 = ref;
        m.wrapmode[0] = c.wrapmode;
        m.function[0] = COMBINE0_REPLACE;
        apply(m);
        draw_quad();
        EXPECT_TRUE(near_rgb(read_pixel(x, CENTRE), c.want)) << "wrapmode " << int(c.wrapmode);
        GLint s = 0, t = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        EXPECT_EQ(s, c.after) << "wrapmode " << int(c.wrapmode);
        EXPECT_EQ(t, c.after) << "wrapmode " << int(c.wrapmode);
    }
}

TEST_F(MaterialStateTest, CoordinateGenerationModes) {
    const int32_t ref = bitmap_ref(texel(T0));
    // Reads the generation mode of one coordinate on the active server unit.
    auto gen_mode = [](GLenum coord) {
        GLint mode = 0;
        glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &mode);
        return mode;
    };
    struct Case {
        uint8_t cgenmode;
        bool array, gen_s, gen_t, gen_r;
        GLint mode_st, mode_r;
    };
    // Mode 9 changes nothing: the state set before (object linear on S, T,
    // R enabled, array on) stays.
    const Case cases[] = {
        {0, true, false, false, false, GL_OBJECT_LINEAR, GL_OBJECT_LINEAR},
        {1, false, true, true, false, GL_SPHERE_MAP, GL_OBJECT_LINEAR},
        {2, false, true, true, true, GL_REFLECTION_MAP, GL_REFLECTION_MAP},
        {9, true, false, false, true, GL_OBJECT_LINEAR, GL_OBJECT_LINEAR},
    };
    for (const Case& c : cases) {
        select_unit(1);
        // Unit 1 is set to a known mixed state before every case, so each case shows exactly what
        // its mode changes.
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glEnable(GL_TEXTURE_GEN_R);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        select_unit(0);
        Material m = plain_material({1, 1, 1, 1});
        m.texture1 = ref;
        m.texture2 = ref;
        m.cgenmode[1] = c.cgenmode;
        texcoord_sources.arrays[1] = QUAD_UV_WIDE;
        apply(m);
        select_unit(1);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), c.array ? GL_TRUE : GL_FALSE) << int(c.cgenmode);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_S), c.gen_s ? GL_TRUE : GL_FALSE) << int(c.cgenmode);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_T), c.gen_t ? GL_TRUE : GL_FALSE) << int(c.cgenmode);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_R), c.gen_r ? GL_TRUE : GL_FALSE) << int(c.cgenmode);
        EXPECT_EQ(gen_mode(GL_S), c.mode_st) << int(c.cgenmode);
        EXPECT_EQ(gen_mode(GL_T), c.mode_st) << int(c.cgenmode);
        EXPECT_EQ(gen_mode(GL_R), c.mode_r) << int(c.cgenmode);
        if (c.cgenmode == 0) {
            // In mode 0 the unit points straight at the client array from texcoord_sources, with
            // two components per vertex.
            void* pointer = nullptr;
            glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
            EXPECT_EQ(pointer, static_cast<const void*>(QUAD_UV_WIDE));
            EXPECT_EQ(get_int(GL_TEXTURE_COORD_ARRAY_SIZE), 2);
        }
        // The array is switched off again so that the next case, and TearDown, start from the
        // poisoned state alone.
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        select_unit(0);
    }
}

TEST_F(MaterialStateTest, CoordinatesFromBufferObjectsOrNone) {
    // With VBOs on, a unit's coordinates come from texcoord_sources.buffers, and a zero entry
    // means the mesh has none.
    caps.vbo = 1;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    buffers.push_back(buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof QUAD_UV_WIDE, QUAD_UV_WIDE, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    texcoord_sources.buffers[0] = buffer;
    texcoord_sources.buffers[1] = 0;   // a mesh without a second set
    const int32_t ref = bitmap_ref(texture_2d(2, 1, {255, 0, 0, 255, 0, 255, 0, 255}));
    Material m = plain_material({1, 1, 1, 1});
    m.texture1 = ref;
    m.function[0] = COMBINE0_REPLACE;
    m.wrapmode[0] = 1;
    m.texture2 = ref;
    m.function[1] = 99;
    apply(m);
    select_unit(0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    // The unit's coordinate array is bound to the buffer, not to client memory.
    EXPECT_EQ(get_int(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
    select_unit(1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    select_unit(0);
    // The drawn picture samples through the buffer's coordinates (clamped
    // green); unit 1 is switched off so that only unit 0 shapes it.
    select_unit(1);
    glDisable(GL_TEXTURE_2D);
    select_unit(0);
    // draw_quad unbinds GL_ARRAY_BUFFER, but the coordinate pointer keeps the buffer it was set
    // with.
    draw_quad();
    // Column 14 has its centre at s = 1.8125, which clamp-to-edge (wrapmode 1) maps to the green
    // texel.
    EXPECT_TRUE(near_rgb(read_pixel(TARGET_SIDE * 7 / 8, CENTRE), {0, 1, 0, 1}));

    // Client arrays: a missing set leaves the array off as well.
    caps.vbo = 0;
    // The client path with no array for unit 0.
    texcoord_sources.arrays[0] = nullptr;
    apply(m);
    select_unit(0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

// GL_TEXTURE_MATRIX returns the active unit's matrix whatever the matrix mode is. The active unit
// stays changed afterwards.
std::array<float, 16> texture_matrix(int unit) {
    std::array<float, 16> m{};
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetFloatv(GL_TEXTURE_MATRIX, m.data());
    return m;
}

// Unit 3 lies outside the three units caps allows, so building a reference matrix there leaves the
// material's units untouched. It is reset to identity afterwards, and modelview mode is restored.
std::array<float, 16> gl_built_matrix(void (*build)()) {
    glMatrixMode(GL_TEXTURE);
    glActiveTexture(GL_TEXTURE3);
    glLoadIdentity();
    build();
    std::array<float, 16> m{};
    glGetFloatv(GL_TEXTURE_MATRIX, m.data());
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    return m;
}

void expect_matrix_near(const std::array<float, 16>& got, const std::array<float, 16>& want, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " element " << i;
}

TEST_F(MaterialStateTest, TextureMatricesTurnWithTheCamera) {
    const float yaw = 30, pitch = -20;
    const int32_t flat = bitmap_ref(texel(T0));
    const int32_t cube = cubemap_ref(cube_texture(T1));
    // Poison the matrices so that an identity result is really set.
    for (int unit = 0; unit < 3; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glScalef(3, 3, 3);
        glMatrixMode(GL_MODELVIEW);
    }
    Material m = plain_material({1, 1, 1, 1});
    m.texture1 = cube;   // cube map, reflection mapped
    m.cgenmode[0] = 2;
    m.texture2 = flat;   // rotating 2D texture
    m.rotation[1] = 1;
    m.texture3 = flat;   // plain 2D texture
    apply(m, 0, yaw, pitch);

    // The rotating 2D texture turns by -yaw about the texture centre (0.5, 0.5).
    const auto turned = gl_built_matrix([] {
        glTranslatef(0.5f, 0.5f, 0);
        glRotatef(-30, 0, 0, 1);
        glTranslatef(-0.5f, -0.5f, 0);
    });
    // The reflection-mapped cube map turns by -yaw about y, then by -pitch about x (pitch is -20).
    const auto reflected = gl_built_matrix([] {
        glRotatef(-30, 0, 1, 0);
        glRotatef(20, 1, 0, 0);
    });
    std::array<float, 16> identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1;
    expect_matrix_near(texture_matrix(0), reflected, "cube map");
    expect_matrix_near(texture_matrix(1), turned, "rotation");
    expect_matrix_near(texture_matrix(2), identity, "plain");

    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    // textures[1] is the cube map and textures[0] the flat texel, in the order they were created
    // above.
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_CUBE_MAP), static_cast<GLint>(textures[1]));
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(MaterialStateTest, CubeMapDrawsOnUnitZero) {
    Material m = plain_material({1, 1, 1, 1});
    m.texture1 = cubemap_ref(cube_texture(T1));
    m.cgenmode[0] = 2;
    m.function[0] = COMBINE0_REPLACE;
    // Reflection mapping with a one-colour cube map shows T1 wherever it points.
    EXPECT_TRUE(near_rgb(draw(m), texel_value(T1)));
}

// --- unit use and missing textures ----------------------------------------

TEST_F(MaterialStateTest, UnitsAreUsedOnlyAboveUsedUnits) {
    const int32_t r0 = bitmap_ref(texel(T0));
    const int32_t missing_bitmap = texture_ref(TEXTURE_KIND_BITMAP, 42);
    struct Case {
        const char* name;
        int32_t t1, t2, t3;
        bool on0, on1, on2;
    };
    // A unit is used only when its texture resolves and every lower unit is used too. The first
    // gap or missing texture switches off that unit and all units above it.
    const Case cases[] = {
        {"all three", r0, r0, r0, true, true, true},
        {"texture2 without texture1", 0, r0, r0, false, false, false},
        {"texture3 without texture2", r0, 0, r0, true, false, false},
        {"texture1 names no TextureRef", 77, r0, r0, false, false, false},
        {"texture1 names no Bitmap", missing_bitmap, r0, 0, false, false, false},
        {"texture2 names no Bitmap", r0, missing_bitmap, r0, true, false, false},
    };
    for (const Case& c : cases) {
        // Everything is switched on first, so that a unit the material does not use must be
        // switched off by apply.
        for (int unit = 0; unit < 3; ++unit) {
            select_unit(unit);
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_TEXTURE_CUBE_MAP);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        Material m = plain_material({1, 1, 1, 1});
        m.texture1 = c.t1;
        m.texture2 = c.t2;
        m.texture3 = c.t3;
        apply(m);
        const bool on[3] = {c.on0, c.on1, c.on2};
        for (int unit = 0; unit < 3; ++unit) {
            select_unit(unit);
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), on[unit] ? GL_TRUE : GL_FALSE) << c.name << " unit " << unit;
            // All of these references are bitmaps, so no unit keeps a cube map target.
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP)) << c.name << " unit " << unit;
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), on[unit] ? GL_TRUE : GL_FALSE)
                << c.name << " unit " << unit;
        }
    }
    select_unit(0);
}

TEST_F(MaterialStateTest, MissingTextureDrawsTheColourAlone) {
    Material m = plain_material({0.3f, 0.6f, 0.9f, 1});
    m.texture1 = 55;   // names no TextureRef
    // An unresolved texture1 leaves every unit off, so the pixel is the flat colour.
    EXPECT_TRUE(near_rgb(draw(m), {0.3f, 0.6f, 0.9f, 1}));
}

TEST_F(MaterialStateTest, UnitsTheDriverLacksAreNotTouched) {
    const int32_t r0 = bitmap_ref(texel(T0));
    // For each count of units the driver reports, units at or above that count must keep the DECAL
    // set here.
    for (uint8_t units : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        caps.texture_units = units;
        for (int unit = 1; unit < 3; ++unit) {
            select_unit(unit);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        }
        Material m = plain_material({1, 1, 1, 1});
        m.texture1 = r0;
        m.function[0] = COMBINE0_REPLACE;
        m.texture2 = r0;
        m.function[1] = COMBINE1_ADD;
        m.texture3 = r0;
        m.function[2] = COMBINE2_MODULATE_ADD;
        apply(m);
        // apply leaves the last unit it set up active: unit 1 when there are two units, otherwise
        // unit 0.
        EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), units >= 2 ? GL_TEXTURE1 : GL_TEXTURE0) << int(units);
        select_unit(0);
        // Unit 0 is set up for every count, even 0.
        EXPECT_EQ(env_int(GL_COMBINE_RGB), GL_REPLACE) << int(units);
        select_unit(1);
        EXPECT_EQ(env_int(GL_TEXTURE_ENV_MODE), units >= 2 ? GL_COMBINE : GL_DECAL) << int(units);
        select_unit(2);
        EXPECT_EQ(env_int(GL_TEXTURE_ENV_MODE), GL_DECAL) << int(units);
    }
    select_unit(0);
}

// --- texture resolution ---------------------------------------------------

TEST_F(MaterialStateTest, TextureResolveByKind) {
    uint32_t handle = 0;
    // The texture numbers 501 to 504 are distinct markers, so the result shows which pool was
    // read.
    add_record<ProceduralTexture>(demo->procedural_textures, &handle)->texture = 501;
    const uint32_t procedural = handle;
    const uint32_t bmp = bitmap(502);
    add_record<Cubemap>(demo->cubemaps, &handle)->texture = 503;
    const uint32_t cube = handle;
    Effect2D* effect = add_record<Effect2D>(demo->effects2d, &handle);
    effect->texture = 504;
    effect->last_time = 3;   // already made for time 3: nothing to refresh
    const uint32_t effect_handle = handle;
    struct Case {
        uint8_t kind;
        uint32_t id;
        uint32_t texture, target;
    };
    // Kind 9 resolves like a cube map. Ids missing from their pool give texture 0 with a 2D
    // target, even for the cube map kind. A null reference gives the same.
    const Case cases[] = {
        {TEXTURE_KIND_PROCEDURAL, procedural, 501, GL_TEXTURE_2D},
        {TEXTURE_KIND_BITMAP, bmp, 502, GL_TEXTURE_2D},
        {TEXTURE_KIND_EFFECT, effect_handle, 504, GL_TEXTURE_2D},
        {TEXTURE_KIND_CUBEMAP, cube, 503, GL_TEXTURE_CUBE_MAP},
        {9, cube, 503, GL_TEXTURE_CUBE_MAP},
        {TEXTURE_KIND_PROCEDURAL, 7, 0, GL_TEXTURE_2D},
        {TEXTURE_KIND_BITMAP, 0, 0, GL_TEXTURE_2D},
        {TEXTURE_KIND_EFFECT, 4000, 0, GL_TEXTURE_2D},
        {TEXTURE_KIND_CUBEMAP, 70000, 0, GL_TEXTURE_2D},
    };
    for (const Case& c : cases) {
        const TextureRef ref = {c.kind, c.id};
        // Time 3 equals the effect's last_time, so it is not regenerated and keeps its marker
        // texture.
        const ResolvedTexture got = texture_resolve(&ref, demo, 3, false);
        EXPECT_EQ(got.texture, c.texture) << int(c.kind) << " " << c.id;
        EXPECT_EQ(got.target, c.target) << int(c.kind) << " " << c.id;
    }
    const ResolvedTexture none = texture_resolve(nullptr, demo, 3, false);
    EXPECT_EQ(none.texture, 0u);
    EXPECT_EQ(none.target, static_cast<uint32_t>(GL_TEXTURE_2D));
}

TEST_F(MaterialStateTest, EffectTextureIsRegeneratedOnlyForANewTime) {
    constexpr int side = 64;
    constexpr uint8_t marker = 0x5A;
    uint32_t handle = 0;
    Effect2D* effect = add_record<Effect2D>(demo->effects2d, &handle);
    effect->type = 200;   // a type that draws nothing: the image becomes black
    effect->width = effect->height = side;
    effect->bpp = 24;
    effect->last_time = 7;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    textures.push_back(texture);
    effect->texture = texture;
    // A 64 by 64 RGB image filled with the marker byte, so a regeneration shows as a changed first
    // byte.
    const std::vector<uint8_t> marked(side * side * 3, marker);
    auto upload_marker = [&] {
        glBindTexture(GL_TEXTURE_2D, texture);
        // The unpack alignment is returned to 4, the GL default, so later uploads see the usual
        // state.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, marked.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    };
    auto first_texel = [&] {
        std::vector<uint8_t> pixels(side * side * 3);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels[0];
    };
    upload_marker();
    Material m = plain_material({1, 1, 1, 1});
    m.texture1 = texture_ref(TEXTURE_KIND_EFFECT, handle);
    m.texture2 = m.texture1;   // two slots, one refresh per time

    // Time 7 equals last_time, so the marker stays.
    apply(m, 7);
    EXPECT_EQ(first_texel(), marker);
    EXPECT_EQ(effect->last_time, 7u);

    // A new time regenerates the image. Type 200 draws nothing, so the first byte becomes 0, and
    // last_time moves to 8.
    apply(m, 8);
    EXPECT_EQ(first_texel(), 0);
    EXPECT_EQ(effect->last_time, 8u);

    upload_marker();
    // Applying again at time 8 keeps the newly uploaded marker, even though two slots name the
    // effect. After that the effect's texture is bound on unit 0.
    apply(m, 8);
    EXPECT_EQ(first_texel(), marker);
    select_unit(0);
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
}

// --- pass plan ------------------------------------------------------------

Material three_texture_material() {
    // None of these handles names a record in any demo. The pass plan tests check only which
    // fields are copied where, so they need no demo.
    Material m = plain_material({0.5f, 0.5f, 0.5f, 1});
    m.light1 = 4;
    m.fogtype = 1;
    m.texture1 = 11;
    m.texture2 = 12;
    m.texture3 = 13;
    const uint8_t wrap[] = {0, 1, 5}, cgen[] = {0, 1, 2}, rotation[] = {0, 0, 1}, function[] = {2, 3, 0};
    for (int i = 0; i < 3; ++i) {
        m.wrapmode[i] = wrap[i];
        m.cgenmode[i] = cgen[i];
        m.rotation[i] = rotation[i];
        m.function[i] = function[i];
    }
    return m;
}

TEST(PassPlanTest, OnePassWhenTheThirdTextureFits) {
    struct Case {
        int32_t texture3;
        uint8_t units, nv, ati;
        bool single;
    };
    // One pass when there is no third texture, or when there are at least 3 units and either
    // combiner. Four units without a combiner still need two passes, and so does 0 units with both
    // combiners.
    const Case cases[] = {
        {0, 2, 0, 0, true},  {13, 3, 1, 0, true},  {13, 4, 0, 1, true},  {13, 2, 1, 0, false},
        {13, 2, 0, 1, false}, {13, 4, 0, 0, false}, {13, 1, 0, 0, false}, {13, 0, 1, 1, false},
        {0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        Material m = three_texture_material();
        m.texture3 = c.texture3;
        RenderCaps caps{};
        caps.texture_units = c.units;
        caps.nv_combine4 = c.nv;
        caps.ati_combine3 = c.ati;
        pass_plan_build(&m, &caps);
        ASSERT_NE(m.pass_plan, nullptr);
        EXPECT_EQ(m.pass_plan->single_pass, c.single ? 1 : 0) << c.texture3 << " " << int(c.units);
        // A one-pass plan records 0 passes; a split always records 2.
        EXPECT_EQ(m.pass_plan->pass_count, c.single ? 0 : 2) << c.texture3 << " " << int(c.units);
        // Frees the plan that pass_plan_build attached to the material.
        material_release(&m);
    }
}

TEST(PassPlanTest, TwoPassesSplitTheThirdTextureOff) {
    Material m = three_texture_material();
    RenderCaps caps{};
    caps.texture_units = 2;
    caps.nv_combine4 = 1;
    pass_plan_build(&m, &caps);
    ASSERT_NE(m.pass_plan, nullptr);
    const Material& first = m.pass_plan->first_pass;
    const Material& second = m.pass_plan->second_pass;

    EXPECT_EQ(first.pass_plan, nullptr);
    EXPECT_EQ(first.texture1, 11);
    EXPECT_EQ(first.texture2, 12);
    EXPECT_EQ(first.texture3, 0);
    // The first pass draws the first two textures opaquely, keeping their functions, the light and
    // the colour.
    EXPECT_EQ(first.blend_function, BLEND_OPAQUE);
    EXPECT_EQ(first.function[1], 3);
    EXPECT_EQ(first.light1, 4);

    EXPECT_EQ(second.pass_plan, nullptr);
    // The second pass is added on top. The third texture moves to slot 1 with its wrap, generation
    // and rotation settings (5, 2, 1), and it is modulated by the colour. Light, fog and colour
    // are kept, so both passes are lit and fogged alike.
    EXPECT_EQ(second.blend_function, BLEND_ADD);
    EXPECT_EQ(second.texture1, 13);
    EXPECT_EQ(second.texture2, 0);
    EXPECT_EQ(second.texture3, 0);
    EXPECT_EQ(second.wrapmode[0], 5);
    EXPECT_EQ(second.cgenmode[0], 2);
    EXPECT_EQ(second.rotation[0], 1);
    EXPECT_EQ(second.function[0], COMBINE0_MODULATE);
    EXPECT_EQ(second.light1, 4);
    EXPECT_EQ(second.fogtype, 1);
    EXPECT_FLOAT_EQ(second.red.value, 0.5f);

    // Rebuilt for hardware that takes all three: one pass, the copies gone,
    // the same plan record kept.
    PassPlan* plan = m.pass_plan;
    // Rebuilding with four units turns the plan into one pass. The same record is reused and both
    // copies are emptied.
    caps.texture_units = 4;
    pass_plan_build(&m, &caps);
    EXPECT_EQ(m.pass_plan, plan);
    EXPECT_EQ(plan->single_pass, 1);
    EXPECT_EQ(plan->pass_count, 0);
    EXPECT_EQ(plan->first_pass.texture1, 0);
    EXPECT_EQ(plan->second_pass.texture1, 0);
    material_release(&m);
}

TEST(PassPlanTest, PreparedAtLoadOnlyWithoutShaders) {
    RenderCaps caps{};
    caps.texture_units = 2;
    Material m = three_texture_material();
    // Preparing without shaders builds the two-pass plan for two units. Preparing with shaders
    // builds no plan at all.
    material_prepare(nullptr, &m, false, &caps);
    ASSERT_NE(m.pass_plan, nullptr);
    EXPECT_EQ(m.pass_plan->pass_count, 2);
    material_release(&m);

    Material shaded = three_texture_material();
    material_prepare(nullptr, &shaded, true, &caps);
    EXPECT_EQ(shaded.pass_plan, nullptr);
}

TEST_F(MaterialStateTest, TwoPassPictureMatchesOnePass) {
    const Rgba colour = {0.8f, 0.6f, 0.4f, 1};
    auto build = [&] {
        Material m = plain_material(colour);
        m.texture1 = bitmap_ref(texel(T0));
        m.function[0] = COMBINE0_MODULATE;
        m.texture2 = bitmap_ref(texel(T1));
        m.function[1] = COMBINE1_ADD;
        m.texture3 = bitmap_ref(texel(T2));
        m.function[2] = COMBINE2_MODULATE_ADD;
        return m;
    };
    struct Case {
        const char* name;
        uint8_t units, nv, ati;
    };
    // Both groups have two cases, which the inner loop relies on. "two units" has the NV combiner
    // but too few units; "no combiner" has units but no combiner.
    const Case one_pass_cases[] = {{"nv_combine4", 3, 1, 0}, {"ati_combine3", 3, 0, 1}};
    const Case two_pass_cases[] = {{"two units", 2, 1, 0}, {"no combiner", 4, 0, 0}};
    std::vector<Rgba> pictures;
    for (const Case* group : {one_pass_cases, two_pass_cases}) {
        for (int i = 0; i < 2; ++i) {
            const Case& c = group[i];
            caps.texture_units = c.units;
            caps.nv_combine4 = c.nv;
            caps.ati_combine3 = c.ati;
            // A unit the run does not have keeps nothing from an earlier case.
            select_unit(2);
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            select_unit(0);
            Material m = build();
            pass_plan_build(&m, &caps);
            ASSERT_NE(m.pass_plan, nullptr);
            // Checks that each group really takes the path it names before comparing pictures.
            EXPECT_EQ(m.pass_plan->single_pass, group == one_pass_cases ? 1 : 0) << c.name;
            glClear(GL_COLOR_BUFFER_BIT);
            pictures.push_back(draw_planned(m));
            material_release(&m);
        }
    }
    // tex0 * colour + tex1, then + tex2 * colour.
    const Rgba a = texel_value(T0), b = texel_value(T1), t = texel_value(T2);
    Rgba want{};
    // In red: 0.2 × 0.8 + about 0.3 + 0.4 × 0.8 gives about 0.78. All four pictures must match
    // this within TOLERANCE.
    for (int k = 0; k < 3; ++k) want[k] = a[k] * colour[k] + b[k] + t[k] * colour[k];
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_TRUE(near_rgb(pictures[i], want)) << "case " << i;
}

}  // namespace
