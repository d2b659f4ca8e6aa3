// tavtool: the demo author's command-line tool. Registers the subcommands
// declared in commands.h and runs the one named on the command line.
#include <CLI/CLI.hpp>
#include <SDL.h>   // on Windows SDL supplies the program's entry point and calls this main

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "core/interrupt.h"

int main(int argc, char** argv) {
    interrupt_init();
    CLI::App app{"tavtool: builds and inspects Tavilon Engine demo packages", "tavtool"};
    app.require_subcommand(1);
    // Options start with a dash everywhere: on Windows "/out.dpk" is a path, not an option.
    app.allow_windows_style_options(false);
    // The release's version, set once in the top CMakeLists.txt.
    app.set_version_flag("--version", "tavtool " TAV_VERSION);
    add_pack_command(app);
    add_list_command(app);
    add_extract_command(app);
    add_inspect_command(app);
    add_model_command(app);
    add_textures_command(app);
    add_render_command(app);
    add_capture_command(app);
    add_shaders_command(app);
    add_preview_command(app);
    add_check_command(app);
    add_font_command(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        // A subcommand failed: its message goes to standard error.
        if (std::strcmp(e.what(), "Runtime error") != 0) std::fprintf(stderr, "%s\n", e.what());
        return e.get_exit_code() ? e.get_exit_code() : 1;
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return 0;
}
