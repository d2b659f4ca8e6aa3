// `tavtool extract PKG NAME [OUT]`: an entry's stored bytes (or, with
// --inflate, a compressed entry's inflated bytes) to a file or standard
// output. The entry is looked up as the player looks entries up.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "package/package_check.h"
#include "package/package_writer.h"
#include "storage/package.h"

namespace {

constexpr const char* COMMAND = "extract";

}  // namespace

void extract_run(const ExtractOptions& o) {
    const std::string& path = o.package;
    const std::string& name = o.name;
    PackageCheck package;
    std::string error;
    if (!package_check(path, &package, &error)) tool_fail(COMMAND, error);
    // The first record of that name, compared over 32 bytes, as the player looks entries up.
    const PackageRecord* found = nullptr;
    for (const PackageRecord& r : package.records)
        if (!found && std::strncmp(r.name.c_str(), name.c_str(), PACKAGE_NAME_SIZE) == 0) found = &r;
    if (!found) tool_fail(COMMAND, path + ": no entry named \"" + name + "\"");
    const PackageRecord& record = *found;
    const int64_t size = package_record_size(record, int64_t(package.file.size()));
    if (size < 0) tool_fail(COMMAND, path + ": entry \"" + record.name + "\" lies outside the file");
    // Stored bytes of a damaged entry are still written (they are what the
    // package holds), but the damage is reported and the run fails.
    const std::string damage = package_entry_damage(package, record);
    std::vector<uint8_t> bytes;
    if (size > 0) bytes.assign(package.file.begin() + record.start, package.file.begin() + record.start + size);
    if (o.inflate) {
        std::vector<uint8_t> inflated;
        if (!package_inflate(bytes.data(), bytes.size(), &inflated, &error))
            tool_fail(COMMAND, path + ": entry \"" + record.name + "\": " + error);
        bytes = std::move(inflated);
    }
    if (o.out.empty()) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            tool_fail(COMMAND, "cannot write to standard output");
    } else if (!write_file_atomically(o.out, bytes, &error)) {
        tool_fail(COMMAND, error);
    }
    if (!damage.empty()) tool_fail(COMMAND, path + ": entry \"" + record.name + "\": " + damage);
}

CommandRow extract_command(ExtractOptions* o) {
    return {.name = COMMAND,
            .summary = "Write an entry's bytes to a file or standard output",
            .options = {
                {.name = "PKG", .target = &o->package, .help = "package file", .required = true},
                {.name = "NAME", .target = &o->name, .help = "entry name", .required = true},
                {.name = "OUT", .target = &o->out, .help = "output file (standard output when omitted)"},
                {.name = "--inflate", .target = &o->inflate, .help = "write a compressed entry's inflated data"},
            }};
}
