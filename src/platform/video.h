// The player's OpenGL window: start-up with multisample fallback, the
// capability probe and its report, the 16:9 drawing rectangle, frame
// presentation and shutdown. Also the window-system handles shared with the
// launcher, which opens the first window.
// Depends on SDL2, GLEW/OpenGL and the log (platform/log.h).
#pragma once
#include "platform/gl.h"
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/caps.h"
#include "platform/settings.h"

constexpr const char* PLAYER_TITLE = "Tavilon Engine v1.6";
constexpr const char* REPORT_SEPARATOR =
    "==========================================================================";
constexpr int32_t MAX_TEXTURE_UNITS_USED = 4;

// Size of display 0's current mode: the launcher records it when it opens.
struct DesktopSize {
    uint32_t width;
    uint32_t height;
};
constexpr DesktopSize DESKTOP_SIZE_DEFAULT = {640, 480};
extern DesktopSize desktop_size;

// One of each for the whole run; null when not in use.
extern SDL_Window* video_window;        // launcher window, then the OpenGL window
extern SDL_Renderer* launcher_renderer;
extern SDL_Texture* launcher_texture;
extern SDL_GLContext video_context;
// The launcher's RGB screen buffer (allocated with calloc by the launcher,
// released with free by video_shutdown).
extern uint8_t* launcher_screen;

// What the capability probe found, as plain facts, so the report can be made
// without a driver.
struct ProbedFacts {
    bool gl_1_5;
    bool gl_2_1;
    bool arb_vertex_buffer_object;
    bool arb_pixel_buffer_object;
    bool arb_texture_non_power_of_two;
    bool ext_framebuffer_object;
    bool nv_texture_env_combine4;
    bool ati_texture_env_combine3;
    int32_t max_texture_units;   // GL_MAX_TEXTURE_UNITS as the driver reports it
    bool shaders_only;           // no fixed-function pipeline (WebGL 2)
};

// What every WebGL 2 context has: buffer objects, any texture size and
// framebuffer objects, but no mapped pixel buffers and no texture combiners.
constexpr ProbedFacts WEBGL2_FACTS = {true, true, true, false, true, true, false, false, MAX_TEXTURE_UNITS_USED, true};

struct CapabilityReport {
    std::vector<std::string> lines;   // separator, capability lines, separator
    RenderCaps caps;
};

// The report lines and the capabilities the renderer will use, from the facts
// and the settings' flag bits.
CapabilityReport capability_report(const ProbedFacts* facts, uint8_t flags);
// The probe facts of the current OpenGL context (GLEW initialised).
ProbedFacts probe_current_context();
// Points the core buffer entry points at their ARB forms (drivers below 1.5).
void route_arb_buffer_functions();

// Shown when SDL could open no display (none set, or its server does not
// answer): the player would otherwise wait on a window nobody can see.
constexpr const char* NO_DISPLAY_TEXT =
    "Error: no display could be opened, please start the demo from a desktop session.";
// True when SDL's video (initialised) went to a driver that shows nothing
// (offscreen, dummy) without the user choosing it through SDL_VIDEODRIVER.
bool video_shows_nothing();

// 0 = OpenGL window ready; 1 = failed (already reported).
int video_start(PlayerSettings* settings, RenderCaps* caps);
void viewport_fit(uint16_t width, uint16_t height, ViewportRect* rect, float aspect);
void swap_window();
void video_shutdown();
