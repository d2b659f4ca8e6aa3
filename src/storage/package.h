// The demo package: a flat archive of named entries next to the player.
// Format: 3-byte header, 40-byte directory records (32-byte name, big-endian
// start and inclusive end), a terminating all-zero record, then entry data.
// Compressed entries: 4-byte little-endian inflated length, then a zlib stream.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "storage/package_format.h"

// One directory record: the name up to its first zero byte (at most 32
// bytes) and the entry's byte range, end inclusive.
struct PackageRecord {
    std::string name;
    uint32_t start;
    uint32_t end;
};

// How reading a directory record went.
enum PackageRecordRead : uint8_t {
    PACKAGE_RECORD_READ = 0,        // a record was read
    PACKAGE_RECORD_TERMINATOR = 1,  // the all-zero record that ends the directory
    PACKAGE_RECORD_FILE_END = 2,    // the file ends where a record would start
    PACKAGE_RECORD_CUT_SHORT = 3,   // the file ends inside a record
};

// Reads the directory record at the stream's position and moves past it.
PackageRecordRead package_record_read(FILE* stream, PackageRecord* record);

// Reads the whole directory from the header on into `records` and tells how
// it ended (terminator, end of file or cut short); PACKAGE_RECORD_CUT_SHORT
// also when the stream cannot be positioned.
PackageRecordRead package_read_directory(FILE* stream, std::vector<PackageRecord>* records);

// The first record named `name`, compared over at most 32 bytes, as entries
// are looked up; false when the directory ends first.
bool package_find_record(FILE* stream, const char* name, PackageRecord* record);

// Bytes of the record's entry in a file of `file_size` bytes, or -1 when the
// range does not lie inside it. An inclusive end of start - 1 is an empty
// entry wherever it points.
int64_t package_record_size(const PackageRecord& record, int64_t file_size);

// Whether a file name is a package's: at least five characters ending in "dpk".
bool is_package_name(const char* name);
// The first package file in the current directory (strdup'd, the caller frees
// it), or null when there is none.
char* package_find_file();

// Opens a package named by the user (on the command line, by a file manager)
// whatever its name: only a regular file that begins with the package header,
// so that a folder, a FIFO or a file of another kind is refused at once
// instead of blocking or playing as an empty demo. Null when refused.
FILE* package_open_named(const char* path);
// The folder part of a path up to and including its last separator, or ""
// when it has none: where the music beside a named package is looked for.
std::string package_folder(const char* path);

// Entry bytes, or nothing when the name is not in the directory or the
// record points outside the file.
std::optional<std::vector<uint8_t>> package_read_entry(FILE* stream, const char* name);
// Inflated data followed by one zero byte (size S + 1), or nothing when the entry
// is missing, its length is absurd, or the stream is damaged or inflates short.
std::optional<std::vector<uint8_t>> package_read_compressed(FILE* stream, const char* name);
