// Video start-up, capability probe and report, drawing rectangle,
// presentation and shutdown; owns the window-system handles that the launcher
// shares. Depends on SDL2, OpenGL (platform/gl.h: GLEW, or WebGL 2 in the
// browser build) and platform/log.
#include "platform/video.h"

#include <cstdio>
#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/log.h"

DesktopSize desktop_size = DESKTOP_SIZE_DEFAULT;
SDL_Window* video_window = nullptr;
SDL_Renderer* launcher_renderer = nullptr;
SDL_Texture* launcher_texture = nullptr;
SDL_GLContext video_context = nullptr;
uint8_t* launcher_screen = nullptr;

namespace {

constexpr const char* WINDOW_TITLE_BARE = "Tavilon Engine";
constexpr int MULTISAMPLE_SAMPLES = 2;
constexpr int PROBE_WINDOW_WIDTH = 320;
constexpr int PROBE_WINDOW_HEIGHT = 240;
constexpr double ASPECT_UNSET_BELOW = 0.001;
constexpr int START_CLEARS = 2;   // both buffers of the double-buffered window
// SDL's drivers that draw to no screen; SDL falls back to them when no
// display answers.
constexpr const char* INVISIBLE_VIDEO_DRIVERS[] = {"offscreen", "dummy"};
constexpr size_t CONTEXT_ERROR_BYTES = 512;

// Branch test and division use different forms of 16/9 on purpose: an aspect of
// exactly the float 16/9 takes the pillar-box branch and fills the width.
constexpr double WIDE_ASPECT_LIMIT = 1.7777777777;
constexpr float WIDE_ASPECT = 1.7777778f;
constexpr float NINE_SIXTEENTHS = 0.5625f;

std::string format_units_line(const char* format, int units) {
    char text[96];
    snprintf(text, sizeof text, format, units);
    return text;
}

std::string format_context_error(const char* reason) {
    char text[CONTEXT_ERROR_BYTES];
    snprintf(text, sizeof text, "Error: failed to create opengl context (%s), please install OpenGL driver.",
             reason && reason[0] ? reason : "no reason given");
    return text;
}

SDL_Window* create_player_window(const PlayerSettings* settings) {
    Uint32 window_flags = SDL_WINDOW_OPENGL;
    if (settings->flags & PLAYER_FULLSCREEN) window_flags |= SDL_WINDOW_FULLSCREEN;
    return SDL_CreateWindow(WINDOW_TITLE_BARE, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            static_cast<int>(settings->width), static_cast<int>(settings->height),
                            window_flags);
}

}  // namespace

CapabilityReport capability_report(const ProbedFacts* facts, uint8_t flags) {
    CapabilityReport report{};
    RenderCaps& caps = report.caps;
    std::vector<std::string>& lines = report.lines;
    lines.emplace_back(REPORT_SEPARATOR);

    if (flags & PLAYER_VBO) {
        if (facts->arb_vertex_buffer_object) {
            lines.emplace_back("VBO support detected.");
            caps.vbo = 1;
        } else {
            lines.emplace_back("No VBO support.");
        }
    }

    if (facts->arb_pixel_buffer_object) {
        if (facts->gl_2_1 || (flags & PLAYER_FORCE_PBO)) {
            lines.emplace_back("PBO support detected.");
            caps.pbo = 1;
        } else {
            lines.emplace_back(
                "PBO support detected, but it may be slow (opengl version is lower than 2.1), "
                "so i disable it. Use -forcepbo to enable it.");
        }
    } else {
        lines.emplace_back("No PBO support.");
    }

    if (facts->arb_texture_non_power_of_two) {
        lines.emplace_back("NPOT texture support detected.");
        caps.npot = 1;
    } else {
        lines.emplace_back("No NPOT texture support.");
    }

    if (facts->ext_framebuffer_object) {
        lines.emplace_back("EXT_framebuffer_object support detected.");
        caps.fbo = 1;
    } else {
        lines.emplace_back("No EXT_framebuffer_object support.");
    }

    int32_t units = facts->max_texture_units;
    if (units > MAX_TEXTURE_UNITS_USED) units = MAX_TEXTURE_UNITS_USED;
    caps.texture_units = static_cast<uint8_t>(units);

    if (facts->shaders_only) {
        lines.emplace_back("Using GLSL shaders (WebGL 2: the only renderer of this build).");
    } else if (flags & PLAYER_SHADERS) {
        lines.emplace_back("Using GLSL shaders.");
    } else if (facts->nv_texture_env_combine4) {
        lines.push_back(format_units_line("Using %d texture units + NV_texture_env_combine4.",
                                          caps.texture_units));
        caps.nv_combine4 = 1;
    } else if (facts->ati_texture_env_combine3) {
        lines.push_back(format_units_line("Using %d texture units + ATI_texture_env_combine3.",
                                          caps.texture_units));
        caps.ati_combine3 = 1;
    } else {
        lines.push_back(format_units_line("Using %d texture units", caps.texture_units));
    }

    lines.emplace_back(REPORT_SEPARATOR);
    return report;
}

ProbedFacts probe_current_context() {
    ProbedFacts facts{};
#if !TAV_DESKTOP_GL
    facts = WEBGL2_FACTS;
#else
    facts.gl_1_5 = GLEW_VERSION_1_5;
    facts.gl_2_1 = GLEW_VERSION_2_1;
    facts.arb_vertex_buffer_object = GLEW_ARB_vertex_buffer_object;
    facts.arb_pixel_buffer_object = GLEW_ARB_pixel_buffer_object;
    facts.arb_texture_non_power_of_two = GLEW_ARB_texture_non_power_of_two;
    facts.ext_framebuffer_object = GLEW_EXT_framebuffer_object;
    facts.nv_texture_env_combine4 = GLEW_NV_texture_env_combine4;
    facts.ati_texture_env_combine3 = GLEW_ATI_texture_env_combine3;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    facts.max_texture_units = units;
#endif
    return facts;
}

void route_arb_buffer_functions() {
#if TAV_DESKTOP_GL
    // Same signatures; the core names then work on pre-1.5 drivers too.
    __glewGenBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(__glewGenBuffersARB);
    __glewBindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(__glewBindBufferARB);
    __glewBufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(__glewBufferDataARB);
    __glewDeleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(__glewDeleteBuffersARB);
#endif
}

bool video_shows_nothing() {
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    for (const char* invisible : INVISIBLE_VIDEO_DRIVERS) {
        if (SDL_strcasecmp(driver, invisible) == 0) return true;
    }
    return false;
}

int video_start(PlayerSettings* settings, RenderCaps* caps) {
#ifdef __EMSCRIPTEN__
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");   // swap_window and video_wait_ms pause instead
#endif
    if (launcher_texture) SDL_DestroyTexture(launcher_texture);
    launcher_texture = nullptr;
    if (launcher_renderer) SDL_DestroyRenderer(launcher_renderer);
    launcher_renderer = nullptr;
    if (video_window) SDL_DestroyWindow(video_window);
    video_window = nullptr;

    const bool antialias = (settings->flags & PLAYER_ANTIALIAS) != 0;
    if (antialias) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, MULTISAMPLE_SAMPLES);
    }

    if (settings->width == 0 || settings->height == 0) {
        settings->width = desktop_size.width;
        settings->height = desktop_size.height;
        if (static_cast<double>(settings->aspect) < ASPECT_UNSET_BELOW) {
            settings->aspect =
                static_cast<float>(settings->width) / static_cast<float>(settings->height);
        }
    }

    video_window = create_player_window(settings);
    if (!video_window && antialias) {
        log_failure(Failure::display, false, "Failed to create opengl context, trying without antialiasing.");
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        video_window = create_player_window(settings);
        if (video_window) log_line("Success! :)");
    }
    if (!video_window) {
        // A small plain window tells a bad mode apart from a missing driver.
        video_window = SDL_CreateWindow(WINDOW_TITLE_BARE, SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, PROBE_WINDOW_WIDTH,
                                        PROBE_WINDOW_HEIGHT, SDL_WINDOW_OPENGL);
        if (video_window) {
            show_error("Error: failed to create opengl context, please try another resolution.");
        } else {
            show_error("Error: failed to create opengl context, please install OpenGL driver.");
        }
        return 1;
    }

    if (settings->flags & PLAYER_FULLSCREEN) SDL_ShowCursor(SDL_DISABLE);
    SDL_SetWindowTitle(video_window, PLAYER_TITLE);

    // Without a context every GL call below would crash (in the browser: no
    // WebGL 2); the window stays for video_shutdown.
    video_context = SDL_GL_CreateContext(video_window);
    if (!video_context) {
        show_error(format_context_error(SDL_GetError()).c_str());
        return 1;
    }
#if TAV_DESKTOP_GL
    glewInit();
#endif

    glViewport(0, 0, static_cast<GLsizei>(settings->width), static_cast<GLsizei>(settings->height));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < START_CLEARS; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        swap_window();
    }

    caps->vbo = 0;
    caps->pbo = 0;
    caps->npot = 0;
    caps->fbo = 0;
    caps->nv_combine4 = 0;
    caps->ati_combine3 = 0;

#if TAV_DESKTOP_GL
    if (!GLEW_VERSION_1_3) {
        show_error("Error: OpenGL 1.3 required, please install a proper OpenGL driver.");
        return 1;
    }
#endif

    const ProbedFacts facts = probe_current_context();
    const CapabilityReport report = capability_report(&facts, settings->flags);
    for (const std::string& line : report.lines) log_line("%s", line.c_str());
    if (report.caps.vbo && !facts.gl_1_5) route_arb_buffer_functions();
    *caps = report.caps;
    return 0;
}

void viewport_fit(uint16_t width, uint16_t height, ViewportRect* rect, float aspect) {
    if (static_cast<double>(aspect) < WIDE_ASPECT_LIMIT) {
        // Letter-box: full width, bars above and below.
        const float fitted = aspect * (static_cast<float>(height) * NINE_SIXTEENTHS);
        const int32_t fitted_height = static_cast<int32_t>(fitted);
        rect->width = width;
        rect->height = static_cast<uint16_t>(fitted_height);
        rect->x = 0;
        rect->y = static_cast<uint16_t>((static_cast<int32_t>(height) - fitted_height) / 2);
    } else {
        // Pillar-box: full height, bars left and right.
        const float fitted = (WIDE_ASPECT / aspect) * static_cast<float>(width);
        const int32_t fitted_width = static_cast<int32_t>(fitted);
        rect->height = height;
        rect->width = static_cast<uint16_t>(fitted_width);
        rect->y = 0;
        rect->x = static_cast<uint16_t>((static_cast<int32_t>(width) - fitted_width) / 2);
    }
}

// In the browser the player's blocking loops give the page its turn here and
// in video_wait_ms, called directly: the build instruments for those pauses
// only the direct callers of its sleeps (SDL's own pauses, reached through
// its driver table, are turned off in video_start), and the rest of the
// player runs uninstrumented, at full speed.
void swap_window() {
    SDL_GL_SwapWindow(video_window);
#ifdef __EMSCRIPTEN__
    emscripten_sleep(0);
#endif
}

void video_wait_ms(uint32_t ms) {
#ifdef __EMSCRIPTEN__
    emscripten_sleep(ms);
#else
    SDL_Delay(ms);
#endif
}

void video_shutdown() {
    if (video_context) {
        // Every queued draw done and the context released before it goes, so
        // that deleting it never waits on the driver's rendering threads
        // while they still work for it.
        glFinish();
        SDL_GL_MakeCurrent(video_window, nullptr);
        SDL_GL_DeleteContext(video_context);
    }
    video_context = nullptr;
    if (launcher_texture) SDL_DestroyTexture(launcher_texture);
    launcher_texture = nullptr;
    if (launcher_renderer) SDL_DestroyRenderer(launcher_renderer);
    launcher_renderer = nullptr;
    if (video_window) SDL_DestroyWindow(video_window);
    video_window = nullptr;
    free(launcher_screen);
    launcher_screen = nullptr;
    SDL_Quit();
}
