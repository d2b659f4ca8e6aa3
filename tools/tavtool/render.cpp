// `tavtool render`: draws frames of a package offscreen, exactly as the
// player's window would show them at a given size and time (letterbox
// included), and writes each one as a PNG. A framebuffer object stands in for
// the window; the compositor returns to it through rtt_screen_framebuffer.
// Depends on the offscreen demo (gl/offscreen_demo: the hidden context, the
// offscreen window, the player's start-up and package load, the frames), the
// document choice (gl/tool_context), the size parser (core/frame_size) and
// stb_image_write.
#include <stb_image_write.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "core/errors.h"
#include "core/frame_size.h"
#include "demo/demo.h"
#include "gl/offscreen_demo.h"
#include "gl/tool_context.h"
#include "package/package_check.h"

namespace {

constexpr const char* COMMAND = "render";

constexpr uint16_t DEFAULT_WIDTH = 640;
constexpr uint16_t DEFAULT_HEIGHT = 360;
constexpr int RGB_CHANNELS = 3;
// Six-digit zero padding: time 250 becomes "_000250.png"; a wider time is printed in full, not
// cut.
constexpr int TIME_DIGITS = 6;
constexpr uint8_t MAX_UNITS = 4;
// As the player's launcher: generated GLSL shaders unless --fixed is given.
constexpr bool DEFAULT_SHADERS = true;

std::string frame_file_name(const std::string& prefix, uint32_t time) {
    char digits[16];
    // frame_file_name("shot", 250) gives "shot_000250.png", one file per requested time.
    std::snprintf(digits, sizeof digits, "_%0*u.png", TIME_DIGITS, time);
    return prefix + digits;
}

}  // namespace

void render_run(const RenderOptions& o) {
    uint16_t width = DEFAULT_WIDTH;
    uint16_t height = DEFAULT_HEIGHT;
    // An empty --size keeps 640x360; a size that does not parse ends the command with the parser's
    // message.
    if (!o.size.empty() && !frame_size_parse(o.size, &width, &height))
        tool_fail(COMMAND, frame_size_message(o.size));
    // Shaders are on with --shaders, or when --fixed is absent; only --fixed gives the
    // fixed-function pipeline, and the two options exclude each other.
    const bool use_shaders = o.shaders || (!o.fixed && DEFAULT_SHADERS);
    package_require_sound(COMMAND, o.package_path);

    OffscreenDemo run;
    std::string error;
    if (!offscreen_demo_start(&run, width, height, use_shaders, &error)) tool_fail(COMMAND, error);
    // caps is a reference into run, so each override below is in place before offscreen_demo_load
    // builds the package with it.
    RenderCaps& caps = run.caps;
    if (o.no_fbo) caps.fbo = 0;
    if (o.no_vbo) caps.vbo = 0;
    if (o.no_npot) caps.npot = 0;
    if (o.no_combiners) caps.nv_combine4 = caps.ati_combine3 = 0;
    // --units only lowers the count: 2 on a 4-unit context gives 2, while 4 on a 2-unit context
    // leaves 2.
    if (o.units > 0 && o.units < caps.texture_units) caps.texture_units = static_cast<uint8_t>(o.units);

    const OffscreenLoad load = offscreen_demo_load(&run, o.package_path, &error);
    // Only a missing framebuffer fails at once; any other load failure leaves run.loaded false
    // with its message in error.
    if (load == OFFSCREEN_NO_FRAMEBUFFER) {
        offscreen_demo_close(&run);
        tool_fail(COMMAND, "cannot make a " + o.size + " framebuffer to draw into");
    }
    Demo* demo = run.loaded ? tool_document_pick(run.package, o.doc).demo : nullptr;

    // The load error is kept until after the context is closed, so that it is reported once
    // everything is released.
    std::string failure = run.loaded ? "" : error;
    std::vector<uint8_t> rows, flipped;
    // The loop does not run when nothing loaded, so demo is never used while null.
    for (size_t i = 0; run.loaded && i < o.times.size(); ++i) {
        const uint32_t time = o.times[i];
        const uint32_t drawn = offscreen_demo_draw(&run, demo, time);
        // The frame is read back from the offscreen framebuffer; flipped holds the rows in the
        // order the PNG writer takes, three bytes a pixel.
        offscreen_frame_read(&run.screen, &rows, &flipped);
        const std::string path = frame_file_name(o.out, time);
        if (!stbi_write_png(path.c_str(), width, height, RGB_CHANNELS, flipped.data(), width * RGB_CHANNELS)) {
            failure = "cannot write " + path;
            // The first file that cannot be written stops the run; files already written stay.
            break;
        }
        // A time past the demo's end draws no tracks and is still written, with a note.
        std::printf("%s: time %u, %u track%s drawn%s\n", path.c_str(), time, drawn, drawn == 1 ? "" : "s",
                    drawn == 0 ? " (the demo has ended)" : "");
    }

    // Closed before any failure is raised, on every path.
    offscreen_demo_close(&run);
    if (!failure.empty()) tool_fail(COMMAND, failure);
}

CommandRow render_command(RenderOptions* o) {
    return {.name = COMMAND,
            .summary = "Draw frames of a package offscreen and write them as PNG files",
            .options = {
                {.name = "PKG", .target = &o->package_path, .help = "package file", .required = true,
                 .check = OPTION_EXISTING_FILE},
                {.name = "--time", .target = &o->times, .help = "demo times in hundredths of a second, comma separated",
                 .required = true, .delimiter = ','},
                {.name = "--size", .target = &o->size, .help = "window size WIDTHxHEIGHT (default 640x360)"},
                {.name = "--fixed", .target = &o->fixed, .help = "draw with the fixed-function pipeline"},
                {.name = "--shaders", .target = &o->shaders, .help = "draw with generated GLSL shaders (the default)",
                 .excludes = "--fixed"},
                {.name = "--doc", .target = &o->doc, .help = "document to draw: demo or loading",
                 .check = OPTION_ONE_OF, .one_of = {"demo", "loading"}},
                {.name = "--no-fbo", .target = &o->no_fbo, .help = "render targets without framebuffer objects"},
                {.name = "--no-vbo", .target = &o->no_vbo, .help = "meshes without vertex buffer objects"},
                {.name = "--no-npot", .target = &o->no_npot, .help = "textures without non-power-of-two sides"},
                {.name = "--no-combiners", .target = &o->no_combiners, .help = "no NV/ATI texture combiner extensions"},
                {.name = "--units", .target = &o->units, .help = "texture units to use (1..4)", .check = OPTION_RANGE,
                 .low = 1, .high = MAX_UNITS},
                {.name = "--out", .target = &o->out, .help = "output prefix: PREFIX_TTTTTT.png per time",
                 .required = true},
            }};
}
