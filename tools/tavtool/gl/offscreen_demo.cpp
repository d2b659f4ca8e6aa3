// A package drawn offscreen as the player draws it (see offscreen_demo.h).
#include "gl/offscreen_demo.h"

#include "gen/tables.h"
#include "gl/tool_context.h"
#include "render/frame.h"
#include "render/scene_draw.h"

// The size and shader choice are stored before the context exists. If creation fails, `started`
// stays false, so offscreen_demo_close does nothing. Capabilities are probed only after
// tool_gl_create has run glewInit, because the GLEW flags they read are set there.
bool offscreen_demo_start(OffscreenDemo* d, uint16_t width, uint16_t height, bool use_shaders, std::string* error) {
    d->use_shaders = use_shaders;
    d->screen.width = width;
    d->screen.height = height;
    if (!tool_gl_create(width, height, error)) return false;
    d->started = true;
    d->caps = tool_probe_caps(use_shaders);
    return true;
}

OffscreenLoad offscreen_demo_load(OffscreenDemo* d, const std::string& path, std::string* error) {
    // The size is read out first because offscreen_frame_create begins by resetting the whole
    // frame it is given.
    const uint16_t width = d->screen.width, height = d->screen.height;
    if (!offscreen_frame_create(&d->screen, width, height)) return OFFSCREEN_NO_FRAMEBUFFER;
    // Without framebuffer objects the buffers are never made, so this keeps the reset value and
    // the compositor returns to the window's own buffer.
    rtt_screen_framebuffer = d->screen.buffers.framebuffer;
    // As the player between opening its window and loading.
    offscreen_frame_fresh(&d->screen, &d->viewport);
    viewport_fit(width, height, &d->viewport, static_cast<float>(width) / static_cast<float>(height));
    tables_init();
    gl_default_state(d->caps.fbo, d->use_shaders, &d->viewport);
    d->loaded = tool_package_load(path, d->use_shaders, &d->caps, &d->package, error);
    // Only a successful load sets `loaded`. A missing framebuffer also leaves it false, so close
    // skips package_close.
    return d->loaded ? OFFSCREEN_LOADED : OFFSCREEN_NOT_LOADED;
}

uint32_t offscreen_demo_draw(OffscreenDemo* d, Demo* demo, uint32_t time) {
    // Every time is drawn alike whatever was drawn before it.
    offscreen_frame_fresh(&d->screen, &d->viewport);
    // Clearing first means each frame starts from the same black letterboxed state, whatever time
    // was drawn before.
    return demo_render_frame(demo, time, d->screen.width, d->screen.height, &d->viewport, &d->caps, d->use_shaders);
}

void offscreen_demo_close(OffscreenDemo* d) {
    // Nothing was made before a successful start, so there is nothing to release.
    if (!d->started) return;
    scene_draw_release();
    if (d->loaded) package_close(&d->package, &d->caps);
    tables_free();
    rtt_framebuffer_release();
    rtt_screen_framebuffer = 0;
    offscreen_frame_release(&d->screen);
    tool_gl_release();
    // Clearing both flags turns a second close into a no-op.
    d->started = d->loaded = false;
}
