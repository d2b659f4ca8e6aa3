// The per-frame compositor: draws one frame of a Demo's timeline. Each of the
// 24 tracks picks its active clip, redirects drawing to the screen, a Bitmap,
// a Cubemap's six faces or a 3 x 2 grid of a Bitmap, sets the clip's camera,
// clears and draws the clip's scene. Owns the render-target state and the one
// framebuffer object that serves every render target.
// Depends on OpenGL (GLEW), the Demo record and its timeline, lights and
// textures (demo/, gen/texture.h), the matrices (render/transforms.h) and
// scene_draw (render/scene_draw.h).
#pragma once
#include <cstdint>

#include "demo/timeline.h"
#include "gen/texture.h"

struct Demo;
struct RenderCaps;
struct ViewportRect;

// Render-target sizes without non-power-of-two textures are capped at this.
constexpr uint32_t RENDER_TARGET_POW2_CAP = 256;
constexpr uint32_t RENDER_TARGET_BYTES_PER_PIXEL = 3;
// Number of views drawn by a cube-map or cube-cross clip.
constexpr uint32_t CUBE_PASS_COUNT = 6;
// Cells of a cube-cross target: 3 across, 2 up.
constexpr uint32_t CUBE_CROSS_COLUMNS = 3;
constexpr uint32_t CUBE_CROSS_ROWS = 2;

// Where drawing goes; reset at the start of every frame.
struct RenderTargetState {
    bool target_active;               // a 2D render target is in use and not finished yet
    uint8_t framebuffers_available;   // RenderCaps::fbo of this frame
    uint16_t current_target;          // Bitmap handle of the active 2D target, 0 = none
    uint16_t width;                   // screen size in pixels
    uint16_t height;
    uint16_t half_width;
    uint16_t half_height;
    bool use_shaders;
};
extern RenderTargetState render_target_state;

// The framebuffer that stands for the window: 0 in the player. A program
// that draws offscreen (the author's tool) points it at its own framebuffer
// object so that returning from a render target returns there.
extern uint32_t rtt_screen_framebuffer;

// An offscreen window for programs without one (the author's tool, tests,
// benchmarks): an RGBA colour and a 24-bit depth renderbuffer in a
// framebuffer object. Needs EXT_framebuffer_object.
struct OffscreenScreen {
    uint32_t framebuffer;
    uint32_t colour;
    uint32_t depth;
};
// Creates and binds it; false when it is not complete.
bool offscreen_screen_create(OffscreenScreen* screen, uint32_t width, uint32_t height);
// Binds 0 and deletes what exists (a zeroed record does nothing harmful).
void offscreen_screen_release(OffscreenScreen* screen);

// Draws the frame at `time` (hundredths of a second); returns the number of
// tracks whose clip drew a scene, 0 once the demo has ended (track 0 empty,
// every track past its clips or in a gap, or 720 s or later).
uint32_t demo_render_frame(Demo* demo, uint32_t time, uint16_t width, uint16_t height,
                           const ViewportRect* viewport, const RenderCaps* caps, bool use_shaders);

// Whether the frame at `time` draws a scene: exactly when demo_render_frame
// returns more than 0. No GL call.
bool demo_frame_draws(const Demo* demo, uint32_t time);
// Where the demo ends: the first time (hundredths) whose frame draws
// nothing, where the player's playback stops; 0 when even the first frame
// draws nothing. Clips that leave a gap on every track end the demo in the
// gap. No GL call.
uint32_t demo_end_time(const Demo* demo);

// Gives a Bitmap render target a new GL_RGB texture of width x height with
// linear filters (filter code 1, 3 channels); any pixel buffer it held is
// freed. With framebuffer objects (render_target_state) its depth
// renderbuffer is created if missing and given the new size.
void render_target_resize(uint32_t width, uint32_t height, Bitmap* texture);

// Sets MATRIX_VIEW for camera values (CAMERA_* order) exactly as a clip that
// draws once (every kind but the cube passes) sets it: rotations about Z, X
// and Y, then the translation by minus the position. No GL call: tools use it
// to check a camera's view against the player's.
void camera_view_set(const float camera[CAMERA_VALUE_COUNT]);

// The player's start-up OpenGL state: compression hint, the render-target
// framebuffer when `fbo` is set, reset transforms, viewport and scissor to
// `rect`, depth test (LEQUAL), blending, and without shaders smooth shading
// with colour material and no global ambient.
void gl_default_state(uint8_t fbo, bool use_shaders, const ViewportRect* rect);

// The one framebuffer object name used for render targets (0 without fbo).
extern uint32_t rtt_framebuffer;
void rtt_framebuffer_create();
void rtt_framebuffer_release();
// Drops the name without a GL call: it went with the context.
void rtt_framebuffer_forget();
// Binds it with `texture` (level 0 of `target`: GL_TEXTURE_2D or one cube-map
// face) as colour and `renderbuffer` as depth.
void rtt_framebuffer_attach(uint32_t texture, uint32_t renderbuffer, uint32_t target);
// Returns drawing to the screen (rtt_screen_framebuffer).
void rtt_framebuffer_unbind();
