// `tavtool pack OUT FILE...`: a demo package of the given files, in the order
// given (NAME.xml stored compressed as NAME.xmlz), written safely.
#include <string>
#include <vector>

#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "package/package_writer.h"

namespace {

constexpr const char* COMMAND = "pack";

}  // namespace

void pack_run(const PackOptions& o) {
    std::vector<PackageInput> entries;
    std::string error;
    for (const std::string& file : o.files) {
        PackageInput entry;
        if (!package_input_from_file(file, &entry, &error)) tool_fail(COMMAND, error);
        entries.push_back(std::move(entry));
    }
    std::vector<uint8_t> bytes;
    if (!package_build(entries, &bytes, &error)) tool_fail(COMMAND, error);
    if (!write_file_atomically(o.out, bytes, &error)) tool_fail(COMMAND, error);
}

CommandRow pack_command(PackOptions* o) {
    return {.name = COMMAND,
            .summary = "Write a package of the given files (NAME.xml is stored compressed as NAME.xmlz)",
            .options = {
                {.name = "OUT", .target = &o->out, .help = "package file to write", .required = true},
                {.name = "FILE", .target = &o->files, .help = "files to store, in directory order", .required = true},
            }};
}
