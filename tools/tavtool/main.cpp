// tavtool: the demo author's command-line tool, and the one file that sees
// the command-line parser (CLI11, a header costly to compile): it builds the
// parser from the rows each subcommand describes (commands.h) and runs the
// subcommand named on the command line.
#include <CLI/CLI.hpp>
#include <SDL.h>   // on Windows SDL supplies the program's entry point and calls this main

#include <cstdio>
#include <type_traits>
#include <variant>

#include "commands.h"
#include "core/errors.h"
#include "core/interrupt.h"

namespace {

// One option of a subcommand, as the row says.
void add_option_row(CLI::App* command, const OptionRow& row) {
    CLI::Option* option = std::visit(
        [&](auto* target) -> CLI::Option* {
            if constexpr (std::is_same_v<decltype(target), bool*>) return command->add_flag(row.name, *target, row.help);
            else return command->add_option(row.name, *target, row.help);
        },
        row.target);
    if (row.required) option->required();
    if (row.delimiter) option->delimiter(row.delimiter);
    switch (row.check) {
        case OPTION_ANY: break;
        case OPTION_EXISTING_FILE: option->check(CLI::ExistingFile); break;
        case OPTION_EXISTING_PATH: option->check(CLI::ExistingPath); break;
        case OPTION_ONE_OF: option->check(CLI::IsMember(row.one_of)); break;
        case OPTION_RANGE:
            // The range is shown in the option's own type: "INT in [1 - 4]", "FLOAT in [0.001 - 1000]".
            if (std::holds_alternative<double*>(row.target)) option->check(CLI::Range(row.low, row.high));
            else option->check(CLI::Range(int(row.low), int(row.high)));
            break;
        case OPTION_POSITIVE: option->check(CLI::PositiveNumber); break;
        case OPTION_NON_NEGATIVE: option->check(CLI::NonNegativeNumber); break;
    }
    if (!row.excludes.empty()) command->get_option(row.excludes)->excludes(option);
}

// A subcommand: its rows bound to `options`, and `run` called with them once parsed.
template <typename Options>
void add_command(CLI::App& app, Options* options, CommandRow (*describe)(Options*), void (*run)(const Options&)) {
    const CommandRow row = describe(options);
    CLI::App* command = app.add_subcommand(row.name, row.summary);
    for (const OptionRow& option : row.options) add_option_row(command, option);
    if (!row.footer.empty()) command->footer(row.footer);
    if (row.takes_anything) command->allow_extras();
    command->callback([options, run] { run(*options); });
}

// Every subcommand's options record, filled by the parser.
struct AllOptions {
    PackOptions pack;
    ListOptions list;
    ExtractOptions extract;
    InspectOptions inspect;
    ModelOptions model;
    TexturesOptions textures;
    RenderOptions render;
    CaptureOptions capture;
    ShadersOptions shaders;
    PreviewOptions preview;
    CheckOptions check;
    RenumberOptions renumber;
    LspOptions lsp;
    FontOptions font;
};

}  // namespace

int main(int argc, char** argv) {
    interrupt_init();
    CLI::App app{"tavtool: builds and inspects Tavilon Engine demo packages", "tavtool"};
    app.require_subcommand(1);
    // Options start with a dash everywhere: on Windows "/out.dpk" is a path, not an option.
    app.allow_windows_style_options(false);
    // The release's version, set once in the top CMakeLists.txt, and the licence.
    app.set_version_flag("--version", "tavtool " TAV_VERSION
                                      "\nCopyright 2026 Tavilon Engine maintainers"
                                      "\nMIT licence: free to use, copy, change and pass on, without warranty."
                                      "\nThe own content of the sample demo and the showcase is under CC0 1.0.");
    static AllOptions o;
    add_command(app, &o.pack, pack_command, pack_run);
    add_command(app, &o.list, list_command, list_run);
    add_command(app, &o.extract, extract_command, extract_run);
    add_command(app, &o.inspect, inspect_command, inspect_run);
    add_command(app, &o.model, model_command, model_run);
    add_command(app, &o.textures, textures_command, textures_run);
    add_command(app, &o.render, render_command, render_run);
    add_command(app, &o.capture, capture_command, capture_run);
    add_command(app, &o.shaders, shaders_command, shaders_run);
    add_command(app, &o.preview, preview_command, preview_run);
    add_command(app, &o.check, check_command, check_run);
    add_command(app, &o.renumber, renumber_command, renumber_run);
    add_command(app, &o.lsp, lsp_command, lsp_run);
    add_command(app, &o.font, font_command, font_run);

    try {
        app.parse(argc, argv);
    } catch (const ToolFailure& e) {
        // A subcommand failed: its message goes to standard error.
        if (!e.message.empty()) std::fprintf(stderr, "%s\n", e.message.c_str());
        return e.status ? e.status : EXIT_FAILED;
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return 0;
}
