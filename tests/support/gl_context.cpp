/*
 * Keeps one hidden SDL window and OpenGL context per test program in file-scope pointers, made on
 * the first test_gl_context call and reused after that. Later calls only make it current again.
 * The other helpers assume that context is current: they probe GLEW extension flags into
 * RenderCaps, read pixels back, upload textures and wrap the player's offscreen framebuffer.
 * test_drawing_start chains them in the order a drawing test needs: context, capabilities, Demo,
 * framebuffer, then default state.
 */
#include "gl_context.h"

#include "demo/demo.h"
#include "platform/caps.h"
#include "platform/video.h"
#include "render/frame.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
}

namespace {
constexpr int CONTEXT_ATTEMPTS = 3;

// Resets both pointers to null, so after a failed attempt test_gl_context still sees no context
// and the next attempt starts from nothing.
void context_drop() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
}

// One try at a window, a context and GLEW's entry points. GLEW's own result
// also covers its window-system extensions; only a missing OpenGL version
// means the context is unusable.
bool context_make(int width, int height, std::string* why) {
    window = SDL_CreateWindow("tavilon test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        *why = std::string("no OpenGL window: ") + SDL_GetError();
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        *why = std::string("no OpenGL context: ") + SDL_GetError();
        context_drop();
        return false;
    }
    // glewInit loads entry points from the current context, so the context must be made current
    // first.
    SDL_GL_MakeCurrent(window, context);
    // Makes GLEW try every entry point rather than only those named in the extension string.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (!GLEW_VERSION_1_3) {
        *why = std::string("glewInit: ") + reinterpret_cast<const char*>(glewGetErrorString(result));
        context_drop();
        return false;
    }
    return true;
}
}  // namespace

bool test_gl_context(int width, int height) {
    if (!context) {
        // This runs only while no context exists. If all attempts fail, the next call repeats
        // SDL_Init and the attempts.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            ADD_FAILURE() << "SDL_Init failed: " << SDL_GetError();
            return false;
        }
        // A loaded virtual display occasionally refuses a first context.
        std::string why;
        bool made = false;
        // Stops at the first success; why keeps only the last failure's message.
        for (int attempt = 0; attempt < CONTEXT_ATTEMPTS && !made; ++attempt) made = context_make(width, height, &why);
        if (!made) {
            ADD_FAILURE() << why;
            return false;
        }
    }
    SDL_GL_MakeCurrent(window, context);
    return true;
}

RenderCaps test_gl_caps() {
    RenderCaps caps{};
    caps.vbo = GLEW_ARB_vertex_buffer_object ? 1 : 0;
    caps.pbo = GLEW_ARB_pixel_buffer_object ? 1 : 0;
    caps.npot = GLEW_ARB_texture_non_power_of_two ? 1 : 0;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // Clamped to four: a driver reporting 8 units gives 4.
    caps.texture_units = static_cast<uint8_t>(units > 4 ? 4 : units);
    caps.nv_combine4 = GLEW_NV_texture_env_combine4 ? 1 : 0;
    // ATI combine3 counts only when NV combine4 is absent, so at most one of the two flags is set.
    caps.ati_combine3 = (!caps.nv_combine4 && GLEW_ATI_texture_env_combine3) ? 1 : 0;
    caps.fbo = GLEW_EXT_framebuffer_object ? 1 : 0;
    return caps;
}

std::vector<uint8_t> test_gl_read_rgba(int x, int y, int w, int h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // Pack alignment 1 keeps rows without padding, so a 3-pixel-wide read takes 12 bytes per row,
    // matching the w*h*4 size of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::array<uint8_t, 4> test_gl_pixel(int x, int y) {
    std::array<uint8_t, 4> pixel{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

Rgb test_gl_rgb(int x, int y) {
    const std::array<uint8_t, 4> p = test_gl_pixel(x, y);
    return {p[0], p[1], p[2]};
}

void test_gl_swap() {
    if (window) SDL_GL_SwapWindow(window);
}

bool TestFramebuffer::create(int width, int height) {
    OffscreenScreen screen{};
    // The handles are kept even when the framebuffer is incomplete, so release() still gets them.
    const bool complete = offscreen_screen_create(&screen, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    framebuffer = screen.framebuffer;
    colour = screen.colour;
    depth = screen.depth;
    return complete;
}

void TestFramebuffer::release() {
    OffscreenScreen screen{framebuffer, colour, depth};
    offscreen_screen_release(&screen);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    framebuffer = colour = depth = 0;
}

GLuint test_texture_rgba(int width, int height, const std::vector<uint8_t>& rgba, GLint filter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Restores the default unpack alignment of 4 for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return texture;
}

bool test_drawing_start(int side, RenderCaps* caps, Demo** demo, TestFramebuffer* target) {
    if (!test_gl_context()) return false;
    *caps = test_gl_caps();
    // Buffer objects are turned off and units set to three whatever the driver reports, so drawing
    // follows the path of such a driver.
    caps->vbo = 0;
    caps->pbo = 0;
    caps->texture_units = 3;
    *demo = demo_create();
    // *demo is already set when this fails.
    if (!target->create(side, side)) {
        ADD_FAILURE() << "no " << side << " x " << side << " framebuffer";
        return false;
    }
    const ViewportRect whole = {0, 0, uint16_t(side), uint16_t(side)};
    gl_default_state(0, false, &whole);
    // Turned off after gl_default_state, so the scissor is off whatever that call set.
    glDisable(GL_SCISSOR_TEST);
    return true;
}
