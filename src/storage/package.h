// The demo package: a flat archive of named entries next to the player.
// Format: 3-byte header, 40-byte directory records (32-byte name, big-endian
// start and inclusive end), a terminating all-zero record, then entry data.
// Compressed entries: 4-byte little-endian inflated length, then a zlib stream.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "demo/demo.h"
#include "platform/caps.h"

constexpr uint32_t PACKAGE_HEADER_SIZE = 3;
constexpr uint32_t PACKAGE_NAME_SIZE = 32;
constexpr uint32_t PACKAGE_RECORD_SIZE = 40;

struct PackageContents {
    DocumentLoader loading;
    DocumentLoader demo;
    FILE* file;
    uint8_t use_shaders;
};

struct DemoPackage {
    char* file_name;            // owned, null until a package file was found
    PackageContents* contents;  // owned, null until a package file was found
};

enum PackageOpenResult { PACKAGE_OPENED = 0, PACKAGE_NOT_FOUND = 1, PACKAGE_CANNOT_OPEN = 2 };

int package_open(DemoPackage* package, bool use_shaders);
void package_close(DemoPackage* package, const RenderCaps* caps);

// Entry bytes, or nothing when the name is not in the directory or the
// record points outside the file.
std::optional<std::vector<uint8_t>> package_read_entry(FILE* stream, const char* name);
// Inflated data followed by one zero byte (size S + 1), or nothing when the entry
// is missing, its length is absurd, or the stream is damaged or inflates short.
std::optional<std::vector<uint8_t>> package_read_compressed(FILE* stream, const char* name);
