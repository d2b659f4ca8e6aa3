// `tavtool pack`, `list` and `extract`: build a demo package from files, show
// its directory, and take entries back out. Depends on package_writer.h,
// package_check.h (is it a package, is an entry damaged) and
// storage/package.h (the directory reader).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "content_folder.h"
#include "model.h"
#include "package_check.h"
#include "package_writer.h"
#include "storage/package.h"

namespace {

[[noreturn]] void fail(const std::string& command, const std::string& message) {
    throw CLI::RuntimeError("tavtool " + command + ": " + message, 1);
}

void run_pack(const std::string& out_path, const std::vector<std::string>& files) {
    std::vector<PackageInput> entries;
    std::string error;
    for (const std::string& file : files) {
        PackageInput entry;
        if (!package_input_from_file(file, &entry, &error)) fail("pack", error);
        entries.push_back(std::move(entry));
    }
    std::vector<uint8_t> bytes;
    if (!package_build(entries, &bytes, &error)) fail("pack", error);
    if (!write_file_atomically(out_path, bytes, &error)) fail("pack", error);
}

// Reads a package and its directory; a file that is not a package is refused.
void load_package(const std::string& command, const std::string& path, PackageCheck* package) {
    std::string error;
    if (!package_check(path, package, &error)) fail(command, error);
}

void run_list(const std::string& path) {
    PackageCheck package;
    load_package("list", path, &package);
    std::printf("%-32s %10s %10s %10s\n", "NAME", "START", "END", "SIZE");
    for (const PackageRecord& r : package.records) {
        const int64_t size = package_record_size(r, int64_t(package.file.size()));
        const std::string shown = size >= 0 ? std::to_string(size) : "-";
        std::printf("%-32s %10u %10u %10s\n", r.name.c_str(), r.start, r.end, shown.c_str());
    }
    std::fflush(stdout);
    if (!package.damage.empty()) {
        std::string all;
        for (const std::string& p : package.damage) all += (all.empty() ? "" : "\ntavtool list: ") + path + ": " + p;
        fail("list", all);
    }
}

void run_extract(const std::string& path, const std::string& name, const std::string& out_path,
                 bool inflate) {
    PackageCheck package;
    load_package("extract", path, &package);
    // The first record of that name, compared over 32 bytes, as the player looks entries up.
    const PackageRecord* found = nullptr;
    for (const PackageRecord& r : package.records)
        if (!found && std::strncmp(r.name.c_str(), name.c_str(), PACKAGE_NAME_SIZE) == 0) found = &r;
    if (!found) fail("extract", path + ": no entry named \"" + name + "\"");
    const PackageRecord& record = *found;
    const int64_t size = package_record_size(record, int64_t(package.file.size()));
    if (size < 0) fail("extract", path + ": entry \"" + record.name + "\" lies outside the file");
    // Stored bytes of a damaged entry are still written (they are what the
    // package holds), but the damage is reported and the run fails.
    const std::string damage = package_entry_damage(package, record);
    std::vector<uint8_t> bytes;
    if (size > 0) bytes.assign(package.file.begin() + record.start, package.file.begin() + record.start + size);
    if (inflate) {
        std::vector<uint8_t> inflated;
        std::string error;
        if (!package_inflate(bytes.data(), bytes.size(), &inflated, &error))
            fail("extract", path + ": entry \"" + record.name + "\": " + error);
        bytes = std::move(inflated);
    }
    std::string error;
    if (out_path.empty()) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            fail("extract", "cannot write to standard output");
    } else if (!write_file_atomically(out_path, bytes, &error)) {
        fail("extract", error);
    }
    if (!damage.empty()) fail("extract", path + ": entry \"" + record.name + "\": " + damage);
}

}  // namespace

bool content_folder_inputs(const std::string& folder, std::vector<PackageInput>* entries, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && content_file_packed(it->path().filename().string()))
            files.push_back(it->path());
    }
    if (ec) {
        *error = folder + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    entries->clear();
    for (const fs::path& file : files) {
        PackageInput entry;
        if (file.extension() == ".obj") {
            entry.name = file.stem().string() + ".mdl";
            if (!obj_to_model_entry(file.string(), &entry.data, error)) return false;
        } else if (!package_input_from_file(file.string(), &entry, error)) {
            return false;
        }
        entries->push_back(std::move(entry));
    }
    return true;
}

bool content_folder_pack(const std::string& folder, std::vector<uint8_t>* package, std::string* error) {
    std::vector<PackageInput> entries;
    return content_folder_inputs(folder, &entries, error) && package_build(entries, package, error);
}

void add_pack_commands(CLI::App& app) {
    struct PackArgs {
        std::string out;
        std::vector<std::string> files;
    };
    auto pack_args = std::make_shared<PackArgs>();
    CLI::App* pack = app.add_subcommand(
        "pack", "Write a package of the given files (NAME.xml is stored compressed as NAME.xmlz)");
    pack->add_option("OUT", pack_args->out, "package file to write")->required();
    pack->add_option("FILE", pack_args->files, "files to store, in directory order")->required();
    pack->callback([pack_args] { run_pack(pack_args->out, pack_args->files); });

    auto list_path = std::make_shared<std::string>();
    CLI::App* list = app.add_subcommand("list", "Print the name, start, end and size of each entry");
    list->add_option("PKG", *list_path, "package file")->required();
    list->callback([list_path] { run_list(*list_path); });

    struct ExtractArgs {
        std::string package;
        std::string name;
        std::string out;
        bool inflate = false;
    };
    auto extract_args = std::make_shared<ExtractArgs>();
    CLI::App* extract = app.add_subcommand("extract", "Write an entry's bytes to a file or standard output");
    extract->add_option("PKG", extract_args->package, "package file")->required();
    extract->add_option("NAME", extract_args->name, "entry name")->required();
    extract->add_option("OUT", extract_args->out, "output file (standard output when omitted)");
    extract->add_flag("--inflate", extract_args->inflate, "write a compressed entry's inflated data");
    extract->callback([extract_args] {
        run_extract(extract_args->package, extract_args->name, extract_args->out, extract_args->inflate);
    });
}
