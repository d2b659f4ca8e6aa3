// The package check every tavtool subcommand that reads a package runs first,
// on any file: the directory as the player reads it, every document inflated
// and walked for the Model elements it names (at any depth), every document
// and named model judged. The damage lines must be exactly those that
// package_entry_damage (what `tavtool extract` asks of one entry) gives
// record by record, each model name at most 32 bytes and named once.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "package/package_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;   // fmemopen needs a buffer; an empty file is a tool test
    std::vector<uint8_t> bytes(data, data + size);
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!stream) return 0;
    PackageCheck package;
    package_check_stream(bytes, stream, &package);
    std::fclose(stream);

    if (package.model_names.size() != package.model_entries.size()) __builtin_trap();
    for (const std::string& name : package.model_entries)
        if (name.empty() || name.size() > PACKAGE_NAME_SIZE || !package.model_names.count(name)) __builtin_trap();
    std::vector<std::string> expected;
    if (!package.damage.empty() && package.damage.front() == "directory cut short by the end of the file")
        expected.push_back(package.damage.front());
    for (const PackageRecord& record : package.records) {
        const std::string what = package_entry_damage(package, record);
        if (!what.empty()) expected.push_back("entry \"" + record.name + "\": " + what);
    }
    if (expected != package.damage) __builtin_trap();
    return 0;
}
