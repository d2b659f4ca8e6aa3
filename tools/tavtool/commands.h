// The subcommands of tavtool. Each add_* function registers one or more
// subcommands on the application; main.cpp calls every one of them.
// A subcommand reports failure by throwing CLI::RuntimeError(message, code):
// main prints the message on standard error and exits with the code.
#pragma once
#include <CLI/CLI.hpp>

void add_pack_commands(CLI::App& app);   // pack, list, extract (pack.cpp)
void add_model_command(CLI::App& app);
void add_inspect_command(CLI::App& app);
void add_textures_command(CLI::App& app);
void add_render_command(CLI::App& app);
void add_capture_command(CLI::App& app);
void add_shaders_command(CLI::App& app);
void add_preview_command(CLI::App& app);   // preview.cpp
void add_check_command(CLI::App& app);    // check.cpp
void add_font_command(CLI::App& app);
