/*
 * Provides the surface that offscreen frames are drawn on and read back from.
 * offscreen_frame_create resets the frame and makes the buffers only when the driver has
 * framebuffer objects. Bind and release check that same flag, so without framebuffer objects the
 * hidden window's own buffer takes their place. offscreen_frame_fresh clears the whole surface
 * black and then narrows the viewport and scissor to the letterbox. offscreen_frame_read waits for
 * the drawing to finish, then returns RGB rows top first. Create comes before the others, and
 * release comes last.
 */
#include "gl/offscreen_frame.h"

#include "platform/gl.h"

#include <algorithm>

namespace {
// Bytes per pixel as glReadPixels returns them with GL_RGB and GL_UNSIGNED_BYTE.
constexpr size_t RGB_CHANNELS = 3;
}

bool offscreen_frame_create(OffscreenFrame* frame, uint16_t width, uint16_t height) {
    *frame = OffscreenFrame{};
    frame->width = width;
    frame->height = height;
    // Without framebuffer objects this succeeds and leaves the buffers zeroed.
    if (!GLEW_EXT_framebuffer_object) return true;
    return offscreen_screen_create(&frame->buffers, width, height);
}

void offscreen_frame_bind(const OffscreenFrame* frame) {
    if (GLEW_EXT_framebuffer_object) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frame->buffers.framebuffer);
}

void offscreen_frame_release(OffscreenFrame* frame) {
    if (GLEW_EXT_framebuffer_object) offscreen_screen_release(&frame->buffers);
}

void offscreen_frame_fresh(const OffscreenFrame* frame, const ViewportRect* viewport) {
    offscreen_frame_bind(frame);
    // glClear honours the scissor box, so the scissor is switched off first. Otherwise only the
    // letterbox would be cleared, and the bars would keep earlier pixels.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, frame->width, frame->height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
    glEnable(GL_SCISSOR_TEST);
}

void offscreen_frame_read(const OffscreenFrame* frame, std::vector<uint8_t>* rows, std::vector<uint8_t>* flipped) {
    offscreen_frame_bind(frame);
    // glFinish makes the read see every draw call issued before it.
    glFinish();
    const size_t width = frame->width, height = frame->height;
    const size_t stride = width * RGB_CHANNELS;
    rows->resize(stride * height);
    flipped->resize(stride * height);
    // Rows are width × 3 bytes and need not be a multiple of 4. For example, width 1366 gives 4098
    // bytes, which the default alignment would pad to 4100 per row, overrunning `rows`.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frame->width, frame->height, GL_RGB, GL_UNSIGNED_BYTE, rows->data());
    // OpenGL returns the bottom row first. With height 720, flipped row 0 comes from read row 719.
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* from = rows->data() + (height - 1 - y) * stride;
        std::copy(from, from + stride, flipped->data() + y * stride);
    }
}
