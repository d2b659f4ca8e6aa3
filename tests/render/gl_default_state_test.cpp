// The player's start-up OpenGL state read back from a real context: both
// paths, the render-target framebuffer and the reset matrices.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "gl_context.h"
#include "platform/caps.h"
#include "render/frame.h"
#include "render/transforms.h"

namespace {

// Seeded with -1 so that a query that writes nothing reads back as -1 rather than as leftover
// stack contents.
GLint get_int(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// The count must cover every value GL writes for the name, four for GL_VIEWPORT and
// GL_SCISSOR_BOX; unwritten entries stay -1.
std::vector<GLint> get_ints(GLenum name, int count) {
    std::vector<GLint> values(count, -1);
    glGetIntegerv(name, values.data());
    return values;
}

std::vector<GLfloat> get_floats(GLenum name, int count) {
    std::vector<GLfloat> values(count, -1.0f);
    glGetFloatv(name, values.data());
    return values;
}

// Puts back OpenGL's initial values for everything gl_default_state touches.
void reset_touched_state() {
    // OpenGL's initial light-model ambient, which the shader-path test expects to find unchanged
    // after gl_default_state.
    static const GLfloat default_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glHint(GL_TEXTURE_COMPRESSION_HINT, GL_DONT_CARE);
    // A 256 x 256 box differs from both rectangles the tests pass, so a box read back equal to the
    // rect proves gl_default_state set it.
    glViewport(0, 0, 256, 256);
    glScissor(0, 0, 256, 256);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glShadeModel(GL_FLAT);
    glDisable(GL_COLOR_MATERIAL);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, default_ambient);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    // Zeroed so that the fixed-function test can see a new framebuffer name appear and the shader
    // test can see that none did.
    rtt_framebuffer = 0;
}

// Fills every slot with 7, so an identity matrix read back afterwards proves that gl_default_state
// reset it.
void scribble_matrices() {
    for (int slot = 0; slot < MATRIX_SLOT_COUNT; ++slot) {
        for (float& value : transform_state.slots[slot]) value = 7.0f;
    }
}

// Row- or column-major makes no difference here: the diagonal entries sit at indices 0, 5, 10 and
// 15, exactly those with i % 5 == 0.
bool is_identity(const float* m) {
    for (int i = 0; i < 16; ++i) {
        if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    }
    return true;
}

TEST(GlDefaultState, FixedFunctionPath) {
    ASSERT_TRUE(test_gl_context());
    reset_touched_state();
    scribble_matrices();
    const ViewportRect rect{10, 20, 100, 50};
    // With 1 and false, the checks below show fixed-function shading and colour material set up
    // and a render-target framebuffer name created.
    gl_default_state(1, false, &rect);

    EXPECT_EQ(get_int(GL_TEXTURE_COMPRESSION_HINT), GL_NICEST);
    EXPECT_NE(rtt_framebuffer, 0u);
    EXPECT_TRUE(is_identity(transform_state.slots[MATRIX_VIEW]));
    EXPECT_TRUE(is_identity(transform_state.slots[MATRIX_PROJECTION]));
    EXPECT_EQ(get_ints(GL_VIEWPORT, 4), (std::vector<GLint>{10, 20, 100, 50}));
    EXPECT_EQ(get_ints(GL_SCISSOR_BOX, 4), (std::vector<GLint>{10, 20, 100, 50}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(get_int(GL_BLEND_SRC), GL_ONE);   // blend function left at its default
    EXPECT_EQ(get_int(GL_BLEND_DST), GL_ZERO);
    EXPECT_EQ(get_int(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_EQ(get_floats(GL_LIGHT_MODEL_AMBIENT, 4), (std::vector<GLfloat>{0, 0, 0, 1}));
    EXPECT_EQ(get_int(GL_COLOR_MATERIAL_FACE), GL_FRONT);
    EXPECT_EQ(get_int(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE);

    // The name is usable as a render-target framebuffer.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, rtt_framebuffer);
    // glIsFramebufferEXT reports true only for a name that has been bound at least once, hence the
    // bind just above.
    EXPECT_TRUE(glIsFramebufferEXT(rtt_framebuffer));
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // Releasing the framebuffer also puts the global back to 0, which the next check relies on.
    rtt_framebuffer_release();
    EXPECT_EQ(rtt_framebuffer, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlDefaultState, ShaderPathLeavesFixedFunctionAloneAndNoFbo) {
    ASSERT_TRUE(test_gl_context());
    reset_touched_state();
    const ViewportRect rect{0, 60, 256, 144};
    // With 0 and true, scissor, depth and blend are still set, but shading, colour material and
    // ambient keep the values reset_touched_state gave them, and no framebuffer is made.
    gl_default_state(0, true, &rect);

    EXPECT_EQ(rtt_framebuffer, 0u);
    EXPECT_EQ(get_ints(GL_SCISSOR_BOX, 4), (std::vector<GLint>{0, 60, 256, 144}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(get_int(GL_SHADE_MODEL), GL_FLAT);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_EQ(get_floats(GL_LIGHT_MODEL_AMBIENT, 4), (std::vector<GLfloat>{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(get_int(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
