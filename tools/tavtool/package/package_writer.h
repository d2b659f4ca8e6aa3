// The author's side of the demo package format: building a package from
// files and inflating entries taken back out (the directory is read with the
// player's reader, storage/package.h). Depends on zlib; not part of the player.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/package_format.h"

struct PackageInput {
    std::string name;            // entry name, at most 32 bytes
    std::vector<uint8_t> data;   // stored bytes (already compressed where needed)
};

// Reads a file into an entry: named by its base name; NAME.xml is stored
// compressed as NAME.xmlz. False with a message when the file cannot be read.
bool package_input_from_file(const std::string& path, PackageInput* out, std::string* error);

// A compressed entry: 4-byte little-endian inflated length, then a zlib stream.
std::vector<uint8_t> package_compress(const std::vector<uint8_t>& plain);

// Lays out a whole package. False with a message for a name longer than 32
// bytes, an empty name, a duplicate name, an empty entry or a package beyond 4 GiB.
bool package_build(const std::vector<PackageInput>& entries, std::vector<uint8_t>* out,
                   std::string* error);

// Inflates a compressed entry; false with a message when it is not one.
bool package_inflate(const uint8_t* entry, size_t size, std::vector<uint8_t>* out, std::string* error);
