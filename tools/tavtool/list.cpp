// `tavtool list PKG`: the name, start, end and size of every entry, as the
// player's directory reader sees them; a damaged directory or entry is
// reported after the listing and fails the run.
#include <cstdio>
#include <string>

#include "commands.h"
#include "core/errors.h"
#include "package/package_check.h"
#include "storage/package.h"

namespace {

constexpr const char* COMMAND = "list";

}  // namespace

void list_run(const ListOptions& o) {
    const std::string& path = o.package;
    PackageCheck package;
    std::string error;
    if (!package_check(path, &package, &error)) tool_fail(COMMAND, error);
    std::printf("%-32s %10s %10s %10s\n", "NAME", "START", "END", "SIZE");
    for (const PackageRecord& r : package.records) {
        const int64_t size = package_record_size(r, int64_t(package.file.size()));
        const std::string shown = size >= 0 ? std::to_string(size) : "-";
        std::printf("%-32s %10u %10u %10s\n", r.name.c_str(), r.start, r.end, shown.c_str());
    }
    std::fflush(stdout);
    if (!package.damage.empty()) {
        std::string all;
        for (const std::string& p : package.damage)
            all += (all.empty() ? "" : "\ntavtool " + std::string(COMMAND) + ": ") + path + ": " + p;
        tool_fail(COMMAND, all);
    }
}

CommandRow list_command(ListOptions* o) {
    return {.name = COMMAND,
            .summary = "Print the name, start, end and size of each entry",
            .options = {{.name = "PKG", .target = &o->package, .help = "package file", .required = true}}};
}
