// The subcommands of tavtool, one add_* function each (in the file or folder
// of that name); main.cpp registers every one of them. A subcommand fails by
// throwing CLI::RuntimeError (core/errors.h): main prints the message on
// standard error and exits with its status.
#pragma once
#include <CLI/CLI.hpp>

void add_pack_command(CLI::App& app);
void add_list_command(CLI::App& app);
void add_extract_command(CLI::App& app);
void add_model_command(CLI::App& app);
void add_inspect_command(CLI::App& app);
void add_textures_command(CLI::App& app);
void add_render_command(CLI::App& app);
void add_capture_command(CLI::App& app);
void add_shaders_command(CLI::App& app);
void add_preview_command(CLI::App& app);
void add_check_command(CLI::App& app);
void add_font_command(CLI::App& app);
