// `tavtool pack OUT FILE...`: a demo package of the given files, in the order
// given (NAME.xml stored compressed as NAME.xmlz), written safely.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "package/package_writer.h"

namespace {

constexpr const char* COMMAND = "pack";

void run_pack(const std::string& out_path, const std::vector<std::string>& files) {
    std::vector<PackageInput> entries;
    std::string error;
    for (const std::string& file : files) {
        PackageInput entry;
        if (!package_input_from_file(file, &entry, &error)) tool_fail(COMMAND, error);
        entries.push_back(std::move(entry));
    }
    std::vector<uint8_t> bytes;
    if (!package_build(entries, &bytes, &error)) tool_fail(COMMAND, error);
    if (!write_file_atomically(out_path, bytes, &error)) tool_fail(COMMAND, error);
}

}  // namespace

void add_pack_command(CLI::App& app) {
    struct PackArgs {
        std::string out;
        std::vector<std::string> files;
    };
    auto args = std::make_shared<PackArgs>();
    CLI::App* pack = app.add_subcommand(
        COMMAND, "Write a package of the given files (NAME.xml is stored compressed as NAME.xmlz)");
    pack->add_option("OUT", args->out, "package file to write")->required();
    pack->add_option("FILE", args->files, "files to store, in directory order")->required();
    pack->callback([args] { run_pack(args->out, args->files); });
}
