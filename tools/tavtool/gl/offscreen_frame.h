// The window of a tool that draws the player's frames offscreen (`render`,
// `capture`): a colour and depth buffer of the output size that the
// compositor returns to (rtt_screen_framebuffer). Without framebuffer objects
// the hidden window's own buffer is used.
// Depends on OpenGL (platform/gl.h), the player's offscreen screen (render/frame.h) and
// its ViewportRect (platform/video.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"
#include "render/frame.h"

struct OffscreenFrame {
    OffscreenScreen buffers;
    uint16_t width;
    uint16_t height;
};

// False when the framebuffer cannot be made; release it all the same.
bool offscreen_frame_create(OffscreenFrame* frame, uint16_t width, uint16_t height);
void offscreen_frame_bind(const OffscreenFrame* frame);
void offscreen_frame_release(OffscreenFrame* frame);

// A black window in the state the player leaves it after start-up: cleared
// whole, viewport and scissor on the letterbox rectangle.
void offscreen_frame_fresh(const OffscreenFrame* frame, const ViewportRect* viewport);

// The window's RGB pixels, top row first (waits for the drawing to finish).
void offscreen_frame_read(const OffscreenFrame* frame, std::vector<uint8_t>* rows, std::vector<uint8_t>* flipped);
