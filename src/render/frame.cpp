// The per-frame compositor: clip selection per track, render-target switching
// (framebuffer object, or drawing in the window's corner and copying), camera
// matrices, clears and scene drawing. Works on fixed records only: nothing is
// allocated per frame.
// Depends on OpenGL (GLEW), demo/timeline.h, demo/light.h, demo/scene.h,
// gen/texture.h, render/transforms.h and render/scene_draw.h.
#include "render/frame.h"

#include "platform/gl.h"

#include <cstdlib>

#include "demo/demo.h"
#include "demo/light.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "platform/caps.h"
#include "platform/gl_release.h"
#include "render/scene_draw.h"
#include "render/transforms.h"
#include "gen/tables.h"
#include "storage/pool.h"

RenderTargetState render_target_state = {};
uint32_t rtt_screen_framebuffer = 0;
uint32_t rtt_framebuffer = 0;

namespace {

constexpr float ORTHO_LEFT = 0.0f;
constexpr float ORTHO_RIGHT = 1.0f;
constexpr float ORTHO_BOTTOM = 1.0f;   // y grows downwards: 0 at the top, 1 at the bottom
constexpr float ORTHO_TOP = 0.0f;
constexpr float ORTHO_NEAR = -1.0f;
constexpr float ORTHO_FAR = 1.0f;
constexpr float CLEAR_ALPHA = 1.0f;

// Camera rotation of one view of a cube pass, in degrees.
struct FaceView {
    float about_x;
    float about_z;
    float about_y;
};

constexpr GLenum CUBE_FACE_TARGETS[CUBE_PASS_COUNT] = {
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};
constexpr FaceView CUBE_FACE_VIEWS[CUBE_PASS_COUNT] = {
    {0, 180, 270}, {0, 180, 90}, {270, 180, 180}, {90, 180, 180}, {0, 180, 180}, {180, 0, 180},
};
// Cell (column, row) of each cube-cross view and its rotation.
constexpr uint32_t CUBE_CROSS_CELLS[CUBE_PASS_COUNT][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
constexpr FaceView CUBE_CROSS_VIEWS[CUBE_PASS_COUNT] = {
    {0, 180, 0}, {0, 180, 180}, {270, 180, 270}, {90, 180, 270}, {0, 180, 270}, {180, 0, 270},
};

// Whether any frame can be drawn at `time`: track 1 holds clips and the time
// lies inside the per-second index (720 s).
bool timeline_reaches(const Timeline* timeline, uint32_t time) {
    return timeline && timeline_clip_count(timeline, 0) > 0 && time / TIME_UNITS_PER_SECOND < SECOND_INDEX_SIZE;
}

bool clip_to_2d_target(uint8_t kind) {
    return kind == CLIP_TEXTURE || kind == CLIP_HALF_TEXTURE || kind == CLIP_CUBE_CROSS;
}

// Whether an active clip has somewhere to draw: a cube-map clip needs a cube
// map with faces, a cube cross a 2D target (its own or the one still active
// from an earlier track). A clip that has none changes nothing.
bool clip_has_target(const Demo* demo, const Clip* clip, bool target_active) {
    if (clip->kind == CLIP_CUBEMAP) {
        const Cubemap* cube = pool_get<Cubemap>(demo->cubemaps, clip->rtex);
        return cube && cube->width != 0 && cube->height != 0;
    }
    if (clip->kind == CLIP_CUBE_CROSS)
        return target_active || (clip->rtex != 0 && pool_get<Bitmap>(demo->bitmaps, clip->rtex));
    return true;
}

void viewport_restore(const ViewportRect* viewport) {
    glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
}

// A render-target texture about to be bound must not sample missing mip
// levels: a mipmapped one becomes linear.
void target_filter_fix(GLenum bind_target, uint8_t* filter) {
    if (*filter != TEXTURE_FILTER_MIPMAP) return;
    *filter = TEXTURE_FILTER_LINEAR;
    glTexParameteri(bind_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(bind_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void depth_renderbuffer_ensure(uint32_t* renderbuffer, uint32_t width, uint32_t height) {
    if (*renderbuffer != 0) return;
    GLuint name = 0;
    glGenRenderbuffersEXT(1, &name);
    *renderbuffer = name;
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(width),
                             static_cast<GLsizei>(height));
}

// Without framebuffer objects the target was drawn into the window's lower
// left corner: copy that corner into its texture.
void copy_window_into_target(Bitmap* target) {
    glBindTexture(GL_TEXTURE_2D, target->texture);
    target_filter_fix(GL_TEXTURE_2D, &target->texture_filter);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<GLsizei>(target->width),
                        static_cast<GLsizei>(target->height));
}

void finish_2d_target(Demo* demo) {
    if (render_target_state.framebuffers_available) {
        rtt_framebuffer_unbind();
        return;
    }
    Bitmap* target = pool_get<Bitmap>(demo->bitmaps, render_target_state.current_target);
    if (target) copy_window_into_target(target);
}

void clip_clears(uint8_t clear_flags) {
    if (clear_flags & CLIP_CLEAR_COLOR) glClear(GL_COLOR_BUFFER_BIT);
    if (clear_flags & CLIP_CLEAR_DEPTH) glClear(GL_DEPTH_BUFFER_BIT);
}

// Redirects drawing into the Bitmap `target` (handle `handle`) for a texture,
// half-texture or cube-cross clip.
void switch_to_2d_target(Bitmap* target, uint16_t handle, uint8_t kind, const RenderCaps* caps) {
    RenderTargetState& state = render_target_state;
    if (kind == CLIP_HALF_TEXTURE) {
        uint32_t want_w = state.half_width;
        uint32_t want_h = state.half_height;
        if (!caps->npot) {
            want_w = texture_size_pow2(want_w, RENDER_TARGET_POW2_CAP);
            want_h = texture_size_pow2(want_h, RENDER_TARGET_POW2_CAP);
        }
        if (target->width != want_w || target->height != want_h) render_target_resize(want_w, want_h, target);
    }
    if (state.framebuffers_available) {
        depth_renderbuffer_ensure(&target->depth_renderbuffer, target->width, target->height);
        glBindTexture(GL_TEXTURE_2D, target->texture);
        target_filter_fix(GL_TEXTURE_2D, &target->texture_filter);
        rtt_framebuffer_attach(target->texture, target->depth_renderbuffer, GL_TEXTURE_2D);
    } else if (target->width > state.width || target->height > state.height) {
        // The target is drawn inside the window, so it may not be larger.
        if (caps->npot) {
            render_target_resize(state.width, state.height, target);
        } else {
            render_target_resize(texture_size_pow2(state.width, RENDER_TARGET_POW2_CAP),
                                 texture_size_pow2(state.height, RENDER_TARGET_POW2_CAP), target);
        }
    }
    glViewport(0, 0, static_cast<GLsizei>(target->width), static_cast<GLsizei>(target->height));
    glDisable(GL_SCISSOR_TEST);
    state.target_active = true;
    state.current_target = handle;
}

void projection_set(const float camera[CAMERA_VALUE_COUNT], uint8_t projection_mode, bool use_shaders) {
    if (projection_mode == PROJECTION_ORTHOGRAPHIC) {
        matrix_ortho(ORTHO_LEFT, ORTHO_RIGHT, ORTHO_BOTTOM, ORTHO_TOP, ORTHO_NEAR, ORTHO_FAR);
    } else {
        // camera_evaluate already took a dynamic field of view from its Variable.
        matrix_perspective(camera[CAMERA_FOV], camera[CAMERA_ASPECT], CAMERA_NEAR, camera[CAMERA_FAR]);
    }
    // The shader path uploads the projection per instance.
#if TAV_DESKTOP_GL
    if (!use_shaders) matrix_load_gl(MATRIX_PROJECTION);
#else
    (void)use_shaders;
#endif
}

void view_set(const float camera[CAMERA_VALUE_COUNT], const FaceView& view) {
    matrix_set_identity(MATRIX_VIEW);
    matrix_rotate_z(MATRIX_VIEW, view.about_z);
    matrix_rotate_x(MATRIX_VIEW, view.about_x);
    matrix_rotate_y(MATRIX_VIEW, view.about_y);
    matrix_translate(MATRIX_VIEW, -camera[CAMERA_POSITION_X], -camera[CAMERA_POSITION_Y],
                     -camera[CAMERA_POSITION_Z]);
}

// Draws one active clip; true when it drew its scene at least once.
// Leaves an active 2D target for the screen, or keeps the window's picture of
// the active target and switches to the clip's own; true when the scissor test
// goes back on only after the clears.
bool clip_target_setup(Demo* demo, const Clip* clip, Bitmap* target, const ViewportRect* viewport,
                       const RenderCaps* caps) {
    RenderTargetState& state = render_target_state;
    const uint8_t kind = clip->kind;
    const bool to_2d_target = clip_to_2d_target(kind);
    bool scissor_after_clears = false;
    if (kind == CLIP_SCREEN) {
        if (state.target_active) {
            finish_2d_target(demo);
            viewport_restore(viewport);
            state.target_active = false;
            state.current_target = 0;
            scissor_after_clears = true;
        }
    } else if (to_2d_target) {
        if (state.target_active && !state.framebuffers_available) {
            if (Bitmap* active = pool_get<Bitmap>(demo->bitmaps, state.current_target))
                copy_window_into_target(active);
        }
        if (target) switch_to_2d_target(target, clip->rtex, kind, caps);
    }
    return scissor_after_clears;
}

// Draws the clip's scene once, or once per cube face (into the faces of
// `cube`, or into the cells of the active target for a cube cross); true when
// a scene was drawn.
bool clip_draw_passes(Demo* demo, const Clip* clip, Cubemap* cube, const float* camera, uint32_t passes,
                      uint32_t value_time, const RenderCaps* caps) {
    RenderTargetState& state = render_target_state;
    const uint8_t kind = clip->kind;
    const Scene* scene = pool_get<Scene>(demo->scenes, clip->scene_id);
    const Bitmap* cross = kind == CLIP_CUBE_CROSS ? pool_get<Bitmap>(demo->bitmaps, state.current_target) : nullptr;
    uint32_t cell_w = 0;
    uint32_t cell_h = 0;
    if (cross) {
        cell_w = texture_size_pow2(cross->width / CUBE_CROSS_COLUMNS, RENDER_TARGET_POW2_CAP);
        cell_h = texture_size_pow2(cross->height / CUBE_CROSS_ROWS, RENDER_TARGET_POW2_CAP);
    }

    bool drew = false;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        FaceView view = {camera[CAMERA_ROTATION_X], camera[CAMERA_ROTATION_Z], camera[CAMERA_ROTATION_Y]};
        if (kind == CLIP_CUBEMAP) {
            if (state.framebuffers_available) {
                rtt_framebuffer_attach(cube->texture, cube->depth_renderbuffer, CUBE_FACE_TARGETS[pass]);
            } else if (pass >= 1) {
                glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
                target_filter_fix(GL_TEXTURE_CUBE_MAP, &cube->texture_filter);
                glCopyTexSubImage2D(CUBE_FACE_TARGETS[pass - 1], 0, 0, 0, 0, 0, static_cast<GLsizei>(cube->width),
                                    static_cast<GLsizei>(cube->height));
            }
            clip_clears(clip->clear_flags);
            view = CUBE_FACE_VIEWS[pass];
        } else if (cross) {
            glViewport(static_cast<GLint>(CUBE_CROSS_CELLS[pass][0] * cell_w),
                       static_cast<GLint>(CUBE_CROSS_CELLS[pass][1] * cell_h), static_cast<GLsizei>(cell_w),
                       static_cast<GLsizei>(cell_h));
            view = CUBE_CROSS_VIEWS[pass];
        }
        view_set(camera, view);
        if (scene) {
            scene_draw(scene, demo, view.about_y, view.about_z, view.about_x, value_time, caps, state.use_shaders);
            drew = true;
        }
    }
    return drew;
}

// Ends a cube-map clip: back to the screen (or the last face copied from the
// window) and the frame's viewport and scissor test restored.
void cube_target_finish(Cubemap* cube, const ViewportRect* viewport) {
    if (render_target_state.framebuffers_available) {
        rtt_framebuffer_unbind();
    } else {
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
        target_filter_fix(GL_TEXTURE_CUBE_MAP, &cube->texture_filter);
        glCopyTexSubImage2D(CUBE_FACE_TARGETS[CUBE_PASS_COUNT - 1], 0, 0, 0, 0, 0,
                            static_cast<GLsizei>(cube->width), static_cast<GLsizei>(cube->height));
    }
    viewport_restore(viewport);
    glEnable(GL_SCISSOR_TEST);
}

bool clip_draw(Demo* demo, const Clip* clip, uint32_t value_time, const ViewportRect* viewport,
               const RenderCaps* caps) {
    RenderTargetState& state = render_target_state;
    const uint8_t kind = clip->kind;
    if (!clip_has_target(demo, clip, state.target_active)) return false;

    // Resolve the render target first. A 2D target naming no Bitmap is absent,
    // like rtex 0: nothing is switched, the clip still clears and draws.
    Bitmap* target = nullptr;
    Cubemap* cube = nullptr;
    if (clip_to_2d_target(kind) && clip->rtex != 0) target = pool_get<Bitmap>(demo->bitmaps, clip->rtex);
    if (kind == CLIP_CUBEMAP) cube = pool_get<Cubemap>(demo->cubemaps, clip->rtex);

    float camera[CAMERA_VALUE_COUNT];
    camera_evaluate(&clip->camera, demo->variables, value_time, camera);

    if (const Light* light = pool_get<Light>(demo->lights, clip->clearcolor)) {
        glClearColor(light_value(light, LIGHT_DIFFUSE, demo->variables, value_time),
                     light_value(light, LIGHT_DIFFUSE + 1, demo->variables, value_time),
                     light_value(light, LIGHT_DIFFUSE + 2, demo->variables, value_time), CLEAR_ALPHA);
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, CLEAR_ALPHA);
    }

    const bool scissor_after_clears = clip_target_setup(demo, clip, target, viewport, caps);

    projection_set(camera, clip->camera.projection_mode, state.use_shaders);

    uint32_t passes = 1;
    if (kind == CLIP_CUBEMAP) {
        glViewport(0, 0, static_cast<GLsizei>(cube->width), static_cast<GLsizei>(cube->height));
        glDisable(GL_SCISSOR_TEST);
        if (state.framebuffers_available) depth_renderbuffer_ensure(&cube->depth_renderbuffer, cube->width, cube->height);
        passes = CUBE_PASS_COUNT;
    } else if (kind == CLIP_CUBE_CROSS) {
        passes = CUBE_PASS_COUNT;
    }

    clip_clears(clip->clear_flags);
    if (scissor_after_clears) glEnable(GL_SCISSOR_TEST);

    const bool drew = clip_draw_passes(demo, clip, cube, camera, passes, value_time, caps);
    if (kind == CLIP_CUBEMAP) cube_target_finish(cube, viewport);
    return drew;
}

}  // namespace

uint32_t demo_render_frame(Demo* demo, uint32_t time, uint16_t width, uint16_t height,
                           const ViewportRect* viewport, const RenderCaps* caps, bool use_shaders) {
    const Timeline* timeline = demo ? demo->timeline : nullptr;
    if (!timeline_reaches(timeline, time)) return 0;
    scene_draw_frame_begin();

    RenderTargetState& state = render_target_state;
    state.target_active = false;
    state.framebuffers_available = caps->fbo;
    state.current_target = 0;
    state.width = width;
    state.height = height;
    state.half_width = static_cast<uint16_t>(width / 2);
    state.half_height = static_cast<uint16_t>(height / 2);
    state.use_shaders = use_shaders;

    uint32_t drawn = 0;
    for (uint32_t track = 0; track < TRACK_COUNT; ++track) {
        uint32_t local_time = 0;
        const Clip* clip = timeline_select(timeline, track, time, &local_time);
        if (!clip) continue;
        if (clip_draw(demo, clip, clip_value_time(clip, local_time), viewport, caps)) ++drawn;
    }
    // A 2D target still active here is left as it is.
    return drawn;
}

bool demo_frame_draws(const Demo* demo, uint32_t time) {
    if (!demo || !timeline_reaches(demo->timeline, time)) return false;
    // The tracks in the compositor's order, with the one piece of state that
    // decides whether a later clip draws: a 2D target left active.
    bool target_active = false;
    for (uint32_t track = 0; track < TRACK_COUNT; ++track) {
        uint32_t local_time = 0;
        const Clip* clip = timeline_select(demo->timeline, track, time, &local_time);
        if (!clip || !clip_has_target(demo, clip, target_active)) continue;
        if (pool_get<Scene>(demo->scenes, clip->scene_id)) return true;
        if (clip->kind == CLIP_SCREEN) target_active = false;
        else if (clip_to_2d_target(clip->kind) && clip->rtex != 0 && pool_get<Bitmap>(demo->bitmaps, clip->rtex))
            target_active = true;
    }
    return false;
}

uint32_t demo_end_time(const Demo* demo) {
    uint32_t time = 0;
    while (demo_frame_draws(demo, time)) ++time;   // ends by 720 s, where the index ends
    return time;
}

void camera_view_set(const float camera[CAMERA_VALUE_COUNT]) {
    view_set(camera, FaceView{camera[CAMERA_ROTATION_X], camera[CAMERA_ROTATION_Z], camera[CAMERA_ROTATION_Y]});
}

void render_target_resize(uint32_t width, uint32_t height, Bitmap* texture) {
    gl_release_texture(&texture->texture);
    // The contents are drawn before they are read, so GL's own storage
    // suffices: no pixel copy is kept.
    std::free(texture->pixels);
    texture->pixels = nullptr;
    texture->width = width;
    texture->height = height;
    texture->channels = RENDER_TARGET_BYTES_PER_PIXEL;
    GLuint name = 0;
    glGenTextures(1, &name);
    texture->texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
    texture->texture_filter = TEXTURE_FILTER_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (render_target_state.framebuffers_available) {
        if (texture->depth_renderbuffer == 0) {
            GLuint depth = 0;
            glGenRenderbuffersEXT(1, &depth);
            texture->depth_renderbuffer = depth;
        }
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, texture->depth_renderbuffer);
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(width),
                                 static_cast<GLsizei>(height));
    }
}

void gl_default_state(uint8_t fbo, bool use_shaders, const ViewportRect* rect) {
#if TAV_DESKTOP_GL
    glHint(GL_TEXTURE_COMPRESSION_HINT, GL_NICEST);
#endif
    if (fbo) rtt_framebuffer_create();
    transforms_reset();

    glViewport(rect->x, rect->y, rect->width, rect->height);
    glScissor(rect->x, rect->y, rect->width, rect->height);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);

#if TAV_DESKTOP_GL
    if (!use_shaders) {
        static const GLfloat ambient_none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glShadeModel(GL_SMOOTH);
        glEnable(GL_COLOR_MATERIAL);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient_none);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    }
#else
    (void)use_shaders;
#endif
}

void rtt_framebuffer_create() {
    glGenFramebuffersEXT(1, &rtt_framebuffer);
}

void rtt_framebuffer_attach(uint32_t texture, uint32_t renderbuffer, uint32_t target) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, rtt_framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, texture, 0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffer);
}

void rtt_framebuffer_release() {
    gl_release_framebuffer(&rtt_framebuffer);
}

void rtt_framebuffer_forget() {
    rtt_framebuffer = 0;
}

void rtt_framebuffer_unbind() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, rtt_screen_framebuffer);
}

bool offscreen_screen_create(OffscreenScreen* screen, uint32_t width, uint32_t height) {
    const GLsizei w = static_cast<GLsizei>(width);
    const GLsizei h = static_cast<GLsizei>(height);
    GLuint name = 0;
    glGenFramebuffersEXT(1, &name);
    screen->framebuffer = name;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
    glGenRenderbuffersEXT(1, &name);
    screen->colour = name;
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, w, h);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, name);
    glGenRenderbuffersEXT(1, &name);
    screen->depth = name;
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, name);
    glViewport(0, 0, w, h);
    return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

void offscreen_screen_release(OffscreenScreen* screen) {
    if (!screen->framebuffer && !screen->colour && !screen->depth) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl_release_framebuffer(&screen->framebuffer);
    gl_release_renderbuffer(&screen->colour);
    gl_release_renderbuffer(&screen->depth);
    *screen = OffscreenScreen{};
}
