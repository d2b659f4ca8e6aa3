// The author's tool's OpenGL context without a visible window, the player's
// capability probe with every option on, and a package loaded exactly as the
// player loads it, and the document a tool reads. Depends on SDL2, OpenGL
// (platform/gl.h), the player's loader and tables, the package check and
// core/errors.
#include "gl/tool_context.h"

#include <SDL.h>

#include "platform/gl.h"

#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "gen/tables.h"
#include "loader/loader.h"
#include "platform/caps.h"
#include "platform/settings.h"
#include "core/errors.h"
#include "package/package_check.h"
#include "storage/package_format.h"

namespace {
SDL_Window* tool_window = nullptr;
SDL_GLContext tool_context = nullptr;
constexpr uint8_t TOOL_MAX_TEXTURE_UNITS = 4;

bool try_driver(const char* driver, int width, int height) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);   // null: SDL's own choice again
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    tool_window = SDL_CreateWindow("tavtool", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (tool_window) tool_context = SDL_GL_CreateContext(tool_window);
    if (tool_context) return true;
    tool_gl_release();
    return false;
}
}  // namespace

bool tool_gl_create(int width, int height, std::string* error) {
#ifdef _WIN32
    // SDL's offscreen driver has no OpenGL on Windows: a hidden window it is.
    const bool started = try_driver(nullptr, width, height);
#else
    // The offscreen driver needs no display; a hidden window is the fallback.
    const bool started = try_driver("offscreen", width, height) || try_driver(nullptr, width, height);
#endif
    if (!started) {
        if (error) *error = std::string("cannot create an OpenGL context: ") + SDL_GetError();
        return false;
    }
    glewExperimental = GL_TRUE;
    // Under EGL, GLEW reports that it found no GLX display after loading every
    // OpenGL entry point; only a missing OpenGL version is a real failure.
    glewInit();
    if (!GLEW_VERSION_1_3) {
        if (error) *error = "OpenGL 1.3 is required";
        tool_gl_release();
        return false;
    }
    return true;
}

void tool_gl_release() {
    tables_free();
    if (tool_context) SDL_GL_DeleteContext(tool_context);
    if (tool_window) SDL_DestroyWindow(tool_window);
    tool_context = nullptr;
    tool_window = nullptr;
    SDL_Quit();
}

RenderCaps tool_probe_caps(bool use_shaders) {
    RenderCaps caps{};
    caps.vbo = GLEW_ARB_vertex_buffer_object ? 1 : 0;
    caps.pbo = (GLEW_ARB_pixel_buffer_object && GLEW_VERSION_2_1) ? 1 : 0;
    caps.npot = GLEW_ARB_texture_non_power_of_two ? 1 : 0;
    caps.fbo = GLEW_EXT_framebuffer_object ? 1 : 0;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    caps.texture_units = static_cast<uint8_t>(units > TOOL_MAX_TEXTURE_UNITS ? TOOL_MAX_TEXTURE_UNITS : units);
    if (!use_shaders) {
        if (GLEW_NV_texture_env_combine4) caps.nv_combine4 = 1;
        else if (GLEW_ATI_texture_env_combine3) caps.ati_combine3 = 1;
    }
    return caps;
}

bool tool_package_load(const std::string& path, bool use_shaders, const RenderCaps* caps,
                       DemoPackage* package, std::string* error) {
    package->file_name = nullptr;
    package->contents = nullptr;
    // The player would load a damaged package as best it can; an author is told.
    PackageCheck check;
    std::string message;
    if (!package_check(path, &check, &message)) {
        if (error) *error = message;
        return false;
    }
    if (!check.damage.empty()) {
        if (error) {
            *error = path + ": " + check.damage.front();
            if (check.damage.size() > 1) *error += " (and " + std::to_string(check.damage.size() - 1) + " more)";
        }
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // The generators read the shared tables while loading, as in the player.
    tables_init();
    package_open_stream(package, file, path.c_str(), use_shaders);
    PackageContents* contents = package->contents;
    while (demo_document_step(&contents->loading, file, use_shaders, caps) < LOADING_DONE) {}
    demo_document_finish(&contents->loading);
    while (demo_document_step(&contents->demo, file, use_shaders, caps) < LOADING_DONE) {}
    demo_document_finish(&contents->demo);
    return true;
}

const DocumentLoader& tool_document_pick(const DemoPackage& package, const std::string& doc, const char** entry) {
    const bool loading = doc == "loading";
    if (entry) *entry = loading ? PACKAGE_LOADING_ENTRY : PACKAGE_DEMO_ENTRY;
    return loading ? package.contents->loading : package.contents->demo;
}

void tool_document_open(const char* command, const std::string& path, const std::string& doc, ToolDocument* out) {
    *out = ToolDocument{};
    std::string error;
    if (!tool_gl_create(TOOL_CONTEXT_SIDE, TOOL_CONTEXT_SIDE, &error)) tool_fail(command, error);
    out->caps = tool_probe_caps(true);
    if (!tool_package_load(path, true, &out->caps, &out->package, &error)) {
        tool_gl_release();
        tool_fail(command, error);
    }
    out->loader = &tool_document_pick(out->package, doc, &out->entry);
}

void tool_document_close(ToolDocument* document) {
    package_close(&document->package, &document->caps);
    tool_gl_release();
}
