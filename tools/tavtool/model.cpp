// `tavtool model IN.obj OUT`: a Wavefront OBJ file converted into a model
// entry for a demo package (package/obj_model) and written safely.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "package/obj_model.h"

namespace {

constexpr const char* COMMAND = "model";

void run_model(const std::string& in_path, const std::string& out_path) {
    std::vector<uint8_t> entry;
    std::string error;
    if (!obj_to_model_entry(in_path, &entry, &error)) tool_fail(COMMAND, error);
    if (!write_file_atomically(out_path, entry, &error)) tool_fail(COMMAND, error);
}

}  // namespace

void add_model_command(CLI::App& app) {
    CLI::App* command = app.add_subcommand(COMMAND, "Convert a Wavefront OBJ file into a model entry");
    auto in_path = std::make_shared<std::string>();
    auto out_path = std::make_shared<std::string>();
    command->add_option("IN", *in_path, "OBJ file (positions, normals, one texture-coordinate set)")->required();
    command->add_option("OUT", *out_path, "model entry to write (name it as the Model element's filename)")
        ->required();
    command->callback([in_path, out_path] { run_model(*in_path, *out_path); });
}
