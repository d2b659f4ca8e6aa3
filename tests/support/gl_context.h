// A real OpenGL context on Mesa for tests that draw and read back.
// Created once per test program (hidden SDL window); needs a display, which
// the test command provides with a virtual X server.
#pragma once
#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/caps.h"
#include "rgb.h"

struct Demo;

// Makes the shared context current (creating it on first use) and returns true.
// Fails the calling test with a message when no context can be made.
bool test_gl_context(int width = 256, int height = 256);
// Capabilities probed the way the player does, with every option on.
RenderCaps test_gl_caps();
// Reads back RGBA pixels of the current read framebuffer, bottom row first.
std::vector<uint8_t> test_gl_read_rgba(int x, int y, int w, int h);
// One pixel of it, RGBA, and its colour alone.
std::array<uint8_t, 4> test_gl_pixel(int x, int y);
Rgb test_gl_rgb(int x, int y);
void test_gl_swap();

// An RGBA colour buffer with a 24-bit depth buffer to draw into and read back
// (alpha included), bound by create(); release() deletes it and binds 0.
struct TestFramebuffer {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    bool create(int width, int height);
    void release();
};

// A width x height RGBA texture (rows tightly packed) with `filter` for both
// minification and magnification and no mipmaps; bound to GL_TEXTURE_2D.
GLuint test_texture_rgba(int width, int height, const std::vector<uint8_t>& rgba, GLint filter);

// The start of a drawing test: the shared context current, the capabilities
// of a driver without buffer objects and with three texture units, a new
// Demo, a side x side framebuffer bound, and the player's start-up state
// without the letterbox scissor. False (the calling test has failed) when no
// context or framebuffer can be made.
bool test_drawing_start(int side, RenderCaps* caps, Demo** demo, TestFramebuffer* target);
