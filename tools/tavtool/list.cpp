// `tavtool list PKG`: the name, start, end and size of every entry, as the
// player's directory reader sees them; a damaged directory or entry is
// reported after the listing and fails the run.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "commands.h"
#include "core/errors.h"
#include "package/package_check.h"
#include "storage/package.h"

namespace {

constexpr const char* COMMAND = "list";

void run_list(const std::string& path) {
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

}  // namespace

void add_list_command(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    CLI::App* list = app.add_subcommand(COMMAND, "Print the name, start, end and size of each entry");
    list->add_option("PKG", *path, "package file")->required();
    list->callback([path] { run_list(*path); });
}
