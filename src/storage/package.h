// The demo package: a flat archive of named entries next to the player.
// Format: 3-byte header, 40-byte directory records (32-byte name, big-endian
// start and inclusive end), a terminating all-zero record, then entry data.
// Compressed entries: 4-byte little-endian inflated length, then a zlib stream.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "storage/package_format.h"



// Whether a file name is a package's: at least five characters ending in "dpk".
bool is_package_name(const char* name);
// The first package file in the current directory (strdup'd, the caller frees
// it), or null when there is none.
char* package_find_file();

// Entry bytes, or nothing when the name is not in the directory or the
// record points outside the file.
std::optional<std::vector<uint8_t>> package_read_entry(FILE* stream, const char* name);
// Inflated data followed by one zero byte (size S + 1), or nothing when the entry
// is missing, its length is absurd, or the stream is damaged or inflates short.
std::optional<std::vector<uint8_t>> package_read_compressed(FILE* stream, const char* name);
