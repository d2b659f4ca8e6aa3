// Tests of the shader-path material state and mesh drawing: the same quad
// drawn through material_apply_fixed and through the generated program with
// material_apply_shader gives the same picture (colour, lights, fog, every
// combine function, sphere and reflection mapping, rotation); the GL state
// and uniforms the shader path sets; per-material Variables on a shared
// program; wireframe lines; buffer objects; handles that name nothing.
// Depends on: render/material_shader.h, render/material_state.h,
// render/shader_gen.h, render/transforms.h, demo, gen, tests/support/gl_context.h.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "demo/light.h"
#include "demo/demo.h"
#include "demo/material.h"
#include "demo/variable.h"
#include "gen/effect.h"
#include "gen/mesh.h"
#include "gen/procedural.h"
#include "gen/texture.h"
#include "demo_builder.h"
#include "gl_context.h"
#include "platform/caps.h"
#include "platform/video.h"
#include "render/frame.h"
#include "render/material_prepare.h"
#include "render/material_shader.h"
#include "render/material_state.h"
#include "render/shader_gen.h"
#include "render/transforms.h"
#include "storage/pool.h"

namespace {

// Side of the square render target in pixels; every Image holds SIDE * SIDE RGBA bytes.
constexpr int SIDE = 32;
constexpr int TOLERANCE = 4;              // 8-bit steps per channel
constexpr int EDGE_PIXELS_ALLOWED = 24;   // quad outline rasterised differently

using Rgba = TestRgba;
using Image = std::vector<uint8_t>;

// Non-const because Mesh stores non-const pointers: a quad from -1 to 1 in the z = 0 plane, facing
// +z, with UVs on its corners.
float QUAD_POSITIONS[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
float QUAD_NORMALS[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
float QUAD_UV[] = {0, 0, 1, 0, 1, 1, 0, 1};
uint16_t QUAD_INDICES[] = {0, 1, 2, 0, 2, 3};

// A clear colour no test material produces: pixels left at it were not drawn.
constexpr uint8_t CLEAR_BYTES[4] = {1, 2, 3, 4};

// Clamps and rounds to the nearest step: 0.5 gives 127.5, rounded to 128.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

template <typename T>
T* add_record(HandlePool* pool, uint32_t* handle) {
    return test_add_record<T>(pool, handle);
}

// Compares two pictures: every pixel within TOLERANCE on the first
// `channels` channels, except where only one of them covered the pixel.
::testing::AssertionResult same_picture(const Image& a, const Image& b, int channels) {
    int edge = 0, covered = 0;
    for (size_t p = 0; p < a.size(); p += 4) {
        const bool a_clear = std::equal(CLEAR_BYTES, CLEAR_BYTES + 4, a.begin() + long(p));
        const bool b_clear = std::equal(CLEAR_BYTES, CLEAR_BYTES + 4, b.begin() + long(p));
        if (!a_clear && !b_clear) ++covered;
        bool differs = false;
        // With channels = 3 alpha is ignored.
        for (int c = 0; c < channels; ++c) differs |= std::abs(int(a[p + c]) - int(b[p + c])) > TOLERANCE;
        if (!differs) continue;
        if (a_clear != b_clear) {
            ++edge;
            continue;
        }
        const size_t i = p / 4;
        return ::testing::AssertionFailure()
               << "pixel (" << i % SIDE << ", " << i / SIDE << "): fixed (" << int(a[p]) << ", " << int(a[p + 1])
               << ", " << int(a[p + 2]) << ", " << int(a[p + 3]) << ") shader (" << int(b[p]) << ", "
               << int(b[p + 1]) << ", " << int(b[p + 2]) << ", " << int(b[p + 3]) << ")";
    }
    if (edge > EDGE_PIXELS_ALLOWED) return ::testing::AssertionFailure() << edge << " outline pixels differ";
    if (covered < SIDE * SIDE / 16) return ::testing::AssertionFailure() << "the quad covers only " << covered;
    return ::testing::AssertionSuccess();
}

// demo owns the records the materials name, textures collects every GL texture to delete in
// TearDown, and mesh borrows the static quad arrays. yaw and pitch are degrees fed to both the
// camera and the material calls.
class MaterialShaderTest : public ::testing::Test {
protected:
    Demo* demo = nullptr;
    RenderCaps caps{};
    TestFramebuffer target;
    std::vector<GLuint> textures;
    Mesh mesh{};
    float yaw = 0, pitch = 0;

    void SetUp() override {
        // The player's start-up state: both paths compared here need its
        // fixed-function part.
        ASSERT_TRUE(test_drawing_start(SIDE, &caps, &demo, &target));
        // Polygon mode is forced to fill so the shader path's own wireframe handling is what gets
        // tested.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

        mesh.vertex_count = 4;
        mesh.index_count = 6;
        mesh.positions = QUAD_POSITIONS;
        mesh.normals = QUAD_NORMALS;
        mesh.texcoords[0] = QUAD_UV;
        mesh.texcoord_set_count = 1;
        mesh.indices = QUAD_INDICES;
    }

    void TearDown() override {
        glUseProgram(0);
        // Materials can enable texturing and texture generation on several units, so every unit
        // used is reset before the next test.
        for (int unit = 0; unit < 4; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glClientActiveTexture(GL_TEXTURE0 + unit);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
        }
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glDisable(GL_CULL_FACE);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ZERO);
        target.release();
        if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
        if (mesh.edge_indices) std::free(mesh.edge_indices);
        // camera() stored pointers into this mesh's arrays, which must not outlive the test.
        texcoord_sources = TexCoordSources{};
        demo_unload(nullptr, demo, &caps);
        // Catches a GL error raised anywhere in the test, not only in TearDown.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // --- records ---
    Material* material(const Rgba& colour, uint32_t* handle_out = nullptr) {
        uint32_t handle = 0;
        // Each call adds a fresh record to demo->materials; the handle is returned only when asked
        // for.
        Material* m = add_record<Material>(demo->materials, &handle);
        test_flat_colour(m, colour);
        m->depth_test = 1;
        m->document_program.shared_from = 0;
        if (handle_out) *handle_out = handle;
        return m;
    }
    void prepare(Material* m) { material_prepare(demo, m, true, &caps); }

    GLuint texture_2d(int w, int h, const std::vector<uint8_t>& rgba) {
        textures.push_back(test_texture_rgba(w, h, rgba, GL_LINEAR));
        return textures.back();
    }
    // A 2 x 2 texture of four colours, filtered: a smooth gradient.
    GLuint gradient(const Rgba& a, const Rgba& b, const Rgba& c, const Rgba& d) {
        std::vector<uint8_t> bytes;
        for (const Rgba& t : {a, b, c, d})
            for (float v : t) bytes.push_back(to_byte(v));
        return texture_2d(2, 2, bytes);
    }
    GLuint cube_texture() {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        textures.push_back(texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
        for (int face = 0; face < 6; ++face) {
            // 2 x 2 texels per face, each face its own colours.
            std::vector<uint8_t> bytes;
            for (int t = 0; t < 4; ++t) {
                // Green drops by 30 per face (face 5 has 105), so each face is told apart by its
                // green alone.
                bytes.push_back(uint8_t(40 * face + 20 * t));
                bytes.push_back(uint8_t(255 - 30 * face));
                bytes.push_back(uint8_t(60 * t));
                bytes.push_back(255);
            }
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         bytes.data());
        }
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        return texture;
    }
    int32_t texture_ref(uint8_t kind, uint32_t id) { return test_texture_ref(demo, kind, id); }
    int32_t bitmap_ref(GLuint texture) { return test_bitmap_ref(demo, texture); }
    int32_t cubemap_ref(GLuint texture) { return test_cubemap_ref(demo, texture); }
    int32_t light(const Rgba& ambient, const Rgba& diffuse, const Rgba& position) {
        return test_light(demo, ambient, diffuse, position);
    }
    uint32_t constant_variable(float value) { return test_constant_variable(demo, value); }

    // --- camera and drawing ---
    // A camera 3 units in front of the quad, turned by yaw and pitch, with a
    // wide depth range so that the shaders' fog distance is the eye distance.
    void camera() {
        transforms_reset();
        matrix_perspective(60.0f, 1.0f, 0.01f, 1000.0f);
        matrix_set_identity(MATRIX_VIEW);
        matrix_translate(MATRIX_VIEW, 0, 0, -3);
        matrix_rotate_x(MATRIX_VIEW, pitch);
        matrix_rotate_y(MATRIX_VIEW, yaw);
        matrix_set_identity(MATRIX_MODEL);
        matrix_rotate_y(MATRIX_MODEL, -yaw);   // keep the quad facing the camera
        matrix_rotate_x(MATRIX_MODEL, -pitch);
        matrix_set_identity(MATRIX_TEXTURE);
        glClearColor(CLEAR_BYTES[0] / 255.0f, CLEAR_BYTES[1] / 255.0f, CLEAR_BYTES[2] / 255.0f,
                     CLEAR_BYTES[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The mesh has one coordinate set, so every unit reads set 0; the buffer name is used only
        // when caps.vbo is set.
        for (uint32_t i = 0; i < MATERIAL_UNIT_COUNT; ++i) {
            texcoord_sources.arrays[i] = mesh.texcoords[0];
            texcoord_sources.buffers[i] = caps.vbo ? mesh.buffers[MESH_BUFFER_TEXCOORD0] : 0;
        }
    }
    void model_transform() {
        // camera() set MATRIX_MODEL; recompute the modelview from it.
        modelview_update();
    }

    // Lights and material are applied under an identity model, so light positions pass through the
    // view alone; the saved model matrix is then restored for the geometry.
    Image draw_fixed(const Material* m, uint32_t time = 0) {
        camera();
        glUseProgram(0);
        matrix_load_gl(MATRIX_PROJECTION);
        float model[16];
        std::memcpy(model, transform_state.slots[MATRIX_MODEL], sizeof model);
        matrix_set_identity(MATRIX_MODEL);
        modelview_update();
        matrix_load_gl(MATRIX_MODELVIEW);   // lights in world space
        material_apply_fixed(m, demo, yaw, pitch, time, &caps);
        std::memcpy(transform_state.slots[MATRIX_MODEL], model, sizeof model);
        model_transform();
        matrix_load_gl(MATRIX_MODELVIEW);
        // Unbinding the buffers makes the pointers below read client memory.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
        glNormalPointer(GL_FLOAT, 0, mesh.normals);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, mesh.indices);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        // Leave the fixed-function texturing off for the next shader draw.
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glClientActiveTexture(GL_TEXTURE0 + unit);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
        return test_gl_read_rgba(0, 0, SIDE, SIDE);
    }

    // The shader path as the scene renderer runs it for one instance.
    Image draw_shader(const Material* m, uint32_t time = 0) {
        camera();
        const bool use_vbo = caps.vbo != 0;
        const ProgramRecord* program = material_shader_program(m, demo->materials);
        if (m->wireframe) line_indices(&mesh);
        material_apply_shader(m, demo, yaw, pitch, time, &caps);
        shader_mesh_bind(program, &mesh, nullptr, use_vbo, m->wireframe);
        model_transform();
        shader_instance_upload(program);
        shader_mesh_draw(&mesh, use_vbo, m->wireframe);
        shader_mesh_unbind(program, use_vbo);
        glUseProgram(0);
        return test_gl_read_rgba(0, 0, SIDE, SIDE);
    }

    // Assumes the two-triangle quad: it writes exactly 12 indices, only once, and TearDown frees
    // them. For QUAD_INDICES this gives 0 1 1 2 2 0 0 2 2 3 3 0.
    static void line_indices(Mesh* mesh) {
        if (mesh->edge_indices) return;
        auto* lines = static_cast<uint16_t*>(std::malloc(12 * sizeof(uint16_t)));
        for (int t = 0; t < 2; ++t) {
            const uint16_t* tri = mesh->indices + 3 * t;
            const uint16_t pairs[6] = {tri[0], tri[1], tri[1], tri[2], tri[2], tri[0]};
            std::memcpy(lines + 6 * t, pairs, sizeof pairs);
        }
        mesh->edge_indices = lines;
    }

    // Draws `m` both ways and compares.
    ::testing::AssertionResult both_paths_agree(Material* m, int channels = 4, uint32_t time = 0) {
        prepare(m);
        const Image fixed = draw_fixed(m, time);
        const Image shader = draw_shader(m, time);
        return same_picture(fixed, shader, channels);
    }

    // Byte offset (y * SIDE + x) * 4; the centre (16, 16) starts at byte 2112.
    Rgba pixel(const Image& image, int x, int y) {
        const size_t p = (size_t(y) * SIDE + x) * 4;
        return {image[p] / 255.0f, image[p + 1] / 255.0f, image[p + 2] / 255.0f, image[p + 3] / 255.0f};
    }
};

// --- the same picture on both paths ------------------------------------------

TEST_F(MaterialShaderTest, ColourConstantAndAnimated) {
    Material* m = material({0.9f, 0.4f, 0.2f, 0.6f});
    EXPECT_TRUE(both_paths_agree(m));
    Material* animated = material({0.9f, 0.4f, 0.2f, 1.0f});
    animated->green = anim_variable(constant_variable(0.7f));
    animated->dynamic_switches[MATERIAL_GREEN] = 1;
    animated->alpha = anim_variable(constant_variable(0.3f));
    animated->dynamic_switches[MATERIAL_ALPHA] = 1;
    // Time 25 with constant Variables; the centre pixel must show green 0.7 and alpha 0.3, not the
    // flat colour's 0.4 and 1.0.
    EXPECT_TRUE(both_paths_agree(animated, 4, 25));
    const Image shader = draw_shader(animated, 25);
    const Rgba centre = pixel(shader, SIDE / 2, SIDE / 2);
    EXPECT_NEAR(centre[1], 0.7f, 0.01f);
    EXPECT_NEAR(centre[3], 0.3f, 0.01f);
}

TEST_F(MaterialShaderTest, OneAndTwoLights) {
    const int32_t l1 = light({0.1f, 0.2f, 0.1f, 0}, {0.6f, 0.5f, 0.4f, 0}, {0.5f, 1.0f, 2.0f, 0});
    const int32_t l2 = light({0.05f, 0.0f, 0.1f, 0}, {0.3f, 0.4f, 0.6f, 0}, {-2.0f, -0.5f, 1.0f, 0});
    // The second pass, yaw 25 and pitch 12.5, checks that the light directions follow the camera
    // the same way on both paths.
    for (float turn : {0.0f, 25.0f}) {
        yaw = turn;
        pitch = turn / 2;
        Material* one = material({0.9f, 0.8f, 0.7f, 1.0f});
        one->light1 = l1;
        EXPECT_TRUE(both_paths_agree(one)) << "light1, yaw " << yaw;
        Material* two = material({0.9f, 0.8f, 0.7f, 1.0f});
        two->light1 = l1;
        two->light2 = l2;
        two->normalization = 1;
        EXPECT_TRUE(both_paths_agree(two)) << "two lights, yaw " << yaw;
    }
}

TEST_F(MaterialShaderTest, LinearFogWhiteAndColouredAnimated) {
    Material* white = material({1.0f, 0.0f, 0.0f, 1.0f});
    white->fogtype = 1;
    white->fogstart = anim_constant(1.0f);
    white->fogend = anim_constant(5.0f);
    EXPECT_TRUE(both_paths_agree(white));
    const Image picture = draw_shader(white);
    // Linear fog from 1 to 5 at eye distance 3 leaves (5 - 3) / (5 - 1) = 0.5 of the red, so white
    // fog raises green to 0.5.
    EXPECT_NEAR(pixel(picture, SIDE / 2, SIDE / 2)[1], 0.5f, 0.02f);   // halfway at distance 3

    const int32_t blue = light({0, 0, 0, 0}, {0, 0.2f, 1, 0}, {0, 0, 0, 0});
    Material* coloured = material({1.0f, 0.0f, 0.0f, 1.0f});
    coloured->fogtype = 2;
    // fogcolor names a Light record here, and the animated fog start takes a Variable.
    coloured->fogcolor = blue;
    coloured->fogstart = anim_variable(constant_variable(2.0f));
    coloured->dynamic_switches[MATERIAL_FOGSTART] = 1;
    coloured->fogend = anim_constant(4.0f);
    EXPECT_TRUE(both_paths_agree(coloured));
}

TEST_F(MaterialShaderTest, EveryTextureOneCombineFunction) {
    const GLuint t1 = gradient({1, 0.2f, 0.4f, 1}, {0.2f, 0.9f, 0.5f, 0.5f}, {0.6f, 0.6f, 0.1f, 0.8f},
                               {0.3f, 0.1f, 1, 0.2f});
    const int32_t ref = bitmap_ref(t1);
    for (uint8_t fn = 0; fn < 4; ++fn) {
        Material* m = material({0.8f, 0.5f, 0.9f, 0.7f});
        m->texture1 = ref;
        // Combine functions 0 to 3 on texture 1, with wrap mode 1.
        m->function[0] = fn;
        m->wrapmode[0] = 1;
        EXPECT_TRUE(both_paths_agree(m)) << "function " << int(fn);
    }
}

TEST_F(MaterialShaderTest, EveryTextureTwoCombineFunctionAndTextureThree) {
    const int32_t r1 = bitmap_ref(gradient({1, 0.2f, 0.4f, 1}, {0.2f, 0.9f, 0.5f, 0.5f}, {0.6f, 0.6f, 0.1f, 0.8f},
                                           {0.3f, 0.1f, 1, 0.2f}));
    const int32_t r2 = bitmap_ref(gradient({0.1f, 0.7f, 0.9f, 0.6f}, {0.8f, 0.3f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 0.4f},
                                           {0.9f, 0.9f, 0.2f, 0.9f}));
    const int32_t r3 = bitmap_ref(gradient({0.2f, 0.1f, 0.3f, 1}, {0.1f, 0.3f, 0.1f, 1}, {0.3f, 0.2f, 0.1f, 1},
                                           {0.0f, 0.2f, 0.2f, 1}));
    // Alpha follows the texture on the fixed path and the arithmetic on the
    // generated one for functions 0..4: compared on RGB.
    for (uint8_t fn = 0; fn < 6; ++fn) {
        for (bool third : {false, true}) {
            // A third texture is tried only where caps report combine4 or combine3.
            if (third && !caps.nv_combine4 && !caps.ati_combine3) continue;
            Material* m = material({0.6f, 0.3f, 0.8f, 0.4f});
            m->texture1 = r1;
            m->function[0] = 0;
            m->texture2 = r2;
            m->function[1] = fn;
            if (third) m->texture3 = r3;
            EXPECT_TRUE(both_paths_agree(m, 3)) << "function " << int(fn) << (third ? " with texture 3" : "");
        }
    }
}

TEST_F(MaterialShaderTest, SphereMappingWithAndWithoutRotation) {
    const int32_t ref = bitmap_ref(gradient({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}));
    for (float turn : {0.0f, 30.0f}) {
        yaw = turn;
        for (uint8_t rotation : {0, 1}) {
            Material* m = material({1, 1, 1, 1});
            m->texture1 = ref;
            // Sphere mapping (cgenmode 1), with rotation off and on, at yaw 0 and 30.
            m->cgenmode[0] = 1;
            m->rotation[0] = rotation;
            m->function[0] = 0;
            m->light1 = 0;
            EXPECT_TRUE(both_paths_agree(m)) << "yaw " << yaw << " rotation " << int(rotation);
        }
    }
}

TEST_F(MaterialShaderTest, CubeReflectionMappingFollowsTheCamera) {
    const int32_t ref = cubemap_ref(cube_texture());
    for (float turn : {0.0f, 20.0f, -35.0f}) {
        yaw = turn;
        pitch = -turn / 2;
        Material* m = material({1, 1, 1, 1});
        m->texture1 = ref;
        // Reflection mapping into a cube map (cgenmode 2) at several yaw and pitch pairs, which
        // turns the texture matrix.
        m->cgenmode[0] = 2;
        m->function[0] = 2;
        EXPECT_TRUE(both_paths_agree(m)) << "yaw " << yaw;
    }
}

// By design the generated shaders copy mesh coordinates unturned: rotation
// turns only sphere-mapped coordinates there.
TEST_F(MaterialShaderTest, MeshCoordinatesAreNotTurnedInShaders) {
    const int32_t ref = bitmap_ref(gradient({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}));
    yaw = 40;
    Material* turned = material({1, 1, 1, 1});
    turned->texture1 = ref;
    turned->rotation[0] = 1;
    Material* plain = material({1, 1, 1, 1});
    plain->texture1 = ref;
    prepare(turned);
    prepare(plain);
    // The fixed path drawing the unturned material must match the shader path drawing the turned
    // one.
    EXPECT_TRUE(same_picture(draw_fixed(plain), draw_shader(turned), 4));
}

// --- state and uniforms -------------------------------------------------------

TEST_F(MaterialShaderTest, SetsSwitchesBlendTexturesAndProgram) {
    const GLuint t1 = gradient({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1});
    const GLuint cube = cube_texture();
    Material* m = material({1, 1, 1, 1});
    m->backface_culling = 1;
    m->depth_test = 0;
    m->wireframe = 1;
    m->linewidth = anim_variable(constant_variable(3.0f));
    m->dynamic_switches[MATERIAL_LINEWIDTH] = 1;
    m->blend_function = BLEND_SUBTRACT;
    m->texture1 = bitmap_ref(t1);
    m->wrapmode[0] = 0;
    m->texture2 = cubemap_ref(cube);
    m->cgenmode[1] = 2;
    prepare(m);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    camera();
    // yaw 10, pitch 20 and time 5 are fed straight in; the checks below read back the state this
    // one call leaves.
    material_apply_shader(m, demo, 10, 20, 5, &caps);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 3.0f);
    GLint value = 0;
    glGetIntegerv(GL_POLYGON_MODE, &value);
    EXPECT_EQ(value, GL_FILL);   // wireframe is drawn as lines, not by polygon mode
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
    // BLEND_SUBTRACT shows up as reverse subtract with destination factor GL_ONE.
    EXPECT_EQ(value, GL_FUNC_REVERSE_SUBTRACT);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(GLuint(value), m->generated_program->program);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(GLuint(value), t1);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &value);
    EXPECT_EQ(GLuint(value), cube);
    glActiveTexture(GL_TEXTURE0);

    // The cube map's matrix: rotated about x by pitch, then about y by yaw.
    float want[16];
    // The expected matrix is built with the same transform functions, overwriting the texture slot
    // that camera() had set.
    std::memcpy(want, transform_state.identity, sizeof want);
    std::memcpy(transform_state.slots[MATRIX_TEXTURE], want, sizeof want);
    matrix_rotate_x(MATRIX_TEXTURE, 20);
    matrix_rotate_y(MATRIX_TEXTURE, 10);
    std::memcpy(want, transform_state.slots[MATRIX_TEXTURE], sizeof want);
    GLfloat uploaded[16] = {};
    glGetUniformfv(m->generated_program->program, m->generated_program->texture_matrix_location, uploaded);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(uploaded[i], want[i], 1e-6f) << i;
    const GLint in1 = m->generated_program->texcoord_in_locations[0];
    ASSERT_NE(in1, -1);
    // Texture coordinates for unit 0 are enabled after apply and disabled again by
    // shader_mesh_unbind.
    glGetVertexAttribiv(GLuint(in1), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
    EXPECT_EQ(value, GL_TRUE);
    shader_mesh_unbind(m->generated_program, false);
    glGetVertexAttribiv(GLuint(in1), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
    EXPECT_EQ(value, GL_FALSE);
}

TEST_F(MaterialShaderTest, RotationMatrixAndLightPositionsAndUserUniforms) {
    const int32_t l1 = light({0, 0, 0, 0}, {1, 1, 1, 0}, {1, 2, 3, 0});
    uint32_t l2h = 0;
    Light* l2 = add_record<Light>(demo->lights, &l2h);
    l2->values[LIGHT_DIFFUSE] = anim_constant(0.5f);   // a light that reaches the colour
    l2->values[LIGHT_POSITION] = anim_variable(constant_variable(-4.0f));
    l2->dynamic_flags = 1u << LIGHT_POSITION;
    Material* m = material({1, 1, 1, 1});
    m->light1 = l1;
    m->light2 = int32_t(l2h);
    m->red = anim_variable(constant_variable(0.25f));
    m->dynamic_switches[MATERIAL_RED] = 1;
    m->blue = anim_variable(999);   // names no Variable: fed 0
    m->dynamic_switches[MATERIAL_BLUE] = 1;
    m->texture1 = bitmap_ref(gradient({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}));
    m->cgenmode[0] = 1;
    m->rotation[0] = 1;
    prepare(m);
    camera();
    material_apply_shader(m, demo, 30, 0, 7, &caps);
    const ProgramRecord* p = m->generated_program;
    GLfloat v[16] = {};
    glGetUniformfv(p->program, p->light_position_locations[0], v);
    // A constant light position goes up with w = 1.
    EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{1, 2, 3, 1}));
    glGetUniformfv(p->program, p->light_position_locations[1], v);
    // The animated position fills only x from the Variable: (-4, 0, 0, 1).
    EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{-4, 0, 0, 1}));
    glGetUniformfv(p->program, p->uniform_locations[0], v);
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    glGetUniformfv(p->program, p->uniform_locations[1], v);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    glGetUniformfv(p->program, p->texture_matrix_location, v);
    // Sphere-mapped rotation turns about z by the yaw of 30 degrees: cos 0.866, sin 0.5.
    const float c = std::cos(30.0f * float(M_PI) / 180.0f), s = std::sin(30.0f * float(M_PI) / 180.0f);
    EXPECT_NEAR(v[0], c, 1e-5f);
    EXPECT_NEAR(v[1], s, 1e-5f);   // column-major rotation about z by +yaw
    EXPECT_NEAR(v[4], -s, 1e-5f);
}

TEST_F(MaterialShaderTest, SharedProgramTakesEachMaterialsOwnVariables) {
    uint32_t first_handle = 0;
    Material* first = material({0, 0, 0, 1}, &first_handle);
    first->green = anim_variable(constant_variable(0.2f));
    first->dynamic_switches[MATERIAL_GREEN] = 1;
    Material* second = material({0, 0, 0, 1});
    second->green = anim_variable(constant_variable(0.8f));
    second->dynamic_switches[MATERIAL_GREEN] = 1;
    prepare(first);
    prepare(second);
    // Preparing an identical second material reuses the first one's generated program, which
    // records the first material's handle.
    ASSERT_EQ(second->generated_program->shared_from, int32_t(first_handle));
    EXPECT_EQ(material_shader_program(second, demo->materials), first->generated_program);
    // One shared program, but each draw feeds its own material's Variable: green 0.2, then 0.8.
    EXPECT_NEAR(pixel(draw_shader(first), SIDE / 2, SIDE / 2)[1], 0.2f, 0.01f);
    EXPECT_NEAR(pixel(draw_shader(second), SIDE / 2, SIDE / 2)[1], 0.8f, 0.01f);
}

TEST_F(MaterialShaderTest, OwnProgramIsUsedWithItsUniforms) {
    Material* m = material({0, 0, 0, 1});
    m->enable_glsl = 1;
    ProgramRecord& p = m->document_program;
    const char* vs = "attribute vec4 Position; uniform mat4 Projection; uniform mat4 Modelview;\n"
                     "void main(void) { gl_Position = Projection * Modelview * Position; }";
    const char* fs = "uniform float u2; void main(void) { gl_FragColor = vec4(u2, 0.5, 0.0, 1.0); }";
    p.vertex_source = strdup(vs);
    p.vertex_length = uint32_t(std::strlen(vs));
    p.fragment_source = strdup(fs);
    p.fragment_length = uint32_t(std::strlen(fs));
    // Slot 1 feeds u2 from a Variable worth 0.6; with the material's own program no generated
    // program is made.
    p.uniform_variables[1] = int32_t(constant_variable(0.6f));
    prepare(m);
    EXPECT_EQ(m->generated_program, nullptr);
    const Rgba centre = pixel(draw_shader(m), SIDE / 2, SIDE / 2);
    EXPECT_NEAR(centre[0], 0.6f, 0.01f);
    EXPECT_NEAR(centre[1], 0.5f, 0.01f);
}

TEST_F(MaterialShaderTest, WireframeDrawsTheEdgesAsLines) {
    Material* m = material({1, 1, 0, 1});
    m->wireframe = 1;
    prepare(m);
    const Image lines = draw_shader(m);
    // Nothing inside the quad away from its diagonal, the outline drawn.
    EXPECT_NEAR(pixel(lines, SIDE / 2 + 4, SIDE / 2 - 4)[3], CLEAR_BYTES[3] / 255.0f, 1e-6f);
    int lit = 0;
    for (size_t p = 0; p < lines.size(); p += 4) lit += lines[p] > 200 ? 1 : 0;
    // Red above 200 marks a line pixel; the count must exceed 64 but stay under a quarter of the
    // image.
    EXPECT_GT(lit, 4 * 16);
    EXPECT_LT(lit, SIDE * SIDE / 4);
}

TEST_F(MaterialShaderTest, BufferObjectsGiveTheSamePicture) {
    const int32_t ref = bitmap_ref(gradient({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}));
    Material* m = material({1, 1, 1, 1});
    m->texture1 = ref;
    m->light1 = light({0.2f, 0.2f, 0.2f, 0}, {0.8f, 0.8f, 0.8f, 0}, {0, 0, 5, 0});
    prepare(m);
    const Image client = draw_shader(m);
    mesh_upload_buffers(&mesh);
    caps.vbo = 1;
    const Image buffered = draw_shader(m);
    EXPECT_TRUE(same_picture(client, buffered, 4));
    // Buffer objects must give byte-identical pixels, not merely pixels within tolerance.
    EXPECT_EQ(client, buffered);
    caps.vbo = 1;
    // mesh_release is called with vbo set so the uploaded buffers are deleted.
    mesh_release(&mesh, &caps);
}

TEST_F(MaterialShaderTest, MissingRecordsAndCoordinatesDoNotCrash) {
    Material* m = material({1, 1, 1, 1});
    // Handles 77, 55, 66, 67 and 68 name no record; prepare and draw must go ahead using what
    // exists.
    m->texture1 = 77;   // names no TextureRef
    m->texture2 = texture_ref(TEXTURE_KIND_BITMAP, 55);   // names no Bitmap
    m->light1 = 66;
    m->light2 = 67;
    m->fogtype = 1;
    m->fogcolor = 68;
    prepare(m);
    mesh.texcoords[0] = nullptr;   // a mesh without coordinates
    mesh.texcoord_set_count = 0;
    draw_shader(m);
    const GLint in1 = m->generated_program->texcoord_in_locations[0];
    ASSERT_NE(in1, -1);
    GLint enabled = 1;
    material_apply_shader(m, demo, 0, 0, 0, &caps);
    // Without coordinates, apply leaves the texture-coordinate attribute disabled.
    glGetVertexAttribiv(GLuint(in1), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
    glUseProgram(0);

    // A shared_from naming no material falls back to the material's own record.
    m->generated_program->shared_from = 300;
    EXPECT_EQ(material_shader_program(m, demo->materials), m->generated_program);
    m->generated_program->shared_from = 0;

    // A null material does nothing.
    glEnable(GL_CULL_FACE);
    // GL_CULL_FACE is enabled first so that any state change by the null call would show.
    material_apply_shader(nullptr, demo, 0, 0, 0, &caps);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(material_shader_program(nullptr, demo->materials), nullptr);
}

}  // namespace
