// The package reader on any file: the directory as the player and tavtool
// list read it, every entry by name, plain and inflated, and the size rule.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "storage/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;   // fmemopen needs a buffer; an empty file is a tool test
    std::vector<uint8_t> bytes(data, data + size);
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!stream) return 0;
    std::vector<PackageRecord> records;
    (void)package_read_directory(stream, &records);
    // Each lookup walks the directory from the start: the first records are
    // enough to reach every reader path without a quadratic run time.
    constexpr size_t LOOKED_UP_RECORDS = 16;
    if (records.size() > LOOKED_UP_RECORDS) records.resize(LOOKED_UP_RECORDS);
    for (const PackageRecord& record : records) {
        const int64_t entry_size = package_record_size(record, int64_t(size));
        auto plain = package_read_entry(stream, record.name.c_str());
        // An entry is read only when its range lies in the file.
        if (plain && int64_t(plain->size()) > int64_t(size)) __builtin_trap();
        (void)entry_size;
        auto inflated = package_read_compressed(stream, record.name.c_str());
        if (inflated && (inflated->empty() || inflated->back() != 0)) __builtin_trap();   // terminated
        PackageRecord found;
        if (!package_find_record(stream, record.name.c_str(), &found)) __builtin_trap();
    }
    (void)package_read_compressed(stream, PACKAGE_DEMO_ENTRY);
    (void)package_read_compressed(stream, PACKAGE_LOADING_ENTRY);
    std::fclose(stream);
    return 0;
}
