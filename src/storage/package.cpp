// The demo package reader: finds the package file in the current directory (or
// opens the one the user named) and reads entries (plain or zlib-compressed) by
// name. Depends on the C library, POSIX directory listing, platform's
// regular-file open and stb_image's inflater.
#include "storage/package.h"

#include <dirent.h>
#include <stb_image.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/regular_file.h"

namespace {

// A name counts as a package when it is at least five bytes long and its last three bytes are
// these; for example "x.dpk" matches, while "dpk" alone is too short.
constexpr size_t PACKAGE_SUFFIX_LENGTH = 3;          // "dpk"
constexpr size_t PACKAGE_MIN_NAME_LENGTH = 5;
#ifdef _WIN32
constexpr bool PATH_BACKSLASH_SEPARATES = true;
#else
constexpr bool PATH_BACKSLASH_SEPARATES = false;   // an ordinary character in a name
#endif

}  // namespace

// Expects a zero-terminated name; only the length and the final three bytes are looked at.
bool is_package_name(const char* name) {
    const size_t length = std::strlen(name);
    return length >= PACKAGE_MIN_NAME_LENGTH &&
           std::memcmp(name + length - PACKAGE_SUFFIX_LENGTH, "dpk", PACKAGE_SUFFIX_LENGTH) == 0;
}

namespace {

// Size of the file behind the stream, or -1 when it cannot be told.
long stream_size(FILE* stream) {
    // Leaves the stream positioned at its end, so every caller must seek again before reading.
    if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
    return std::ftell(stream);
}

}  // namespace

// Returns the first match in readdir order, which the platform decides, as a strdup copy the
// caller frees; null when the folder cannot be listed or holds no package.
char* package_find_file() {
    DIR* listing = opendir(".");
    if (!listing) return nullptr;
    char* found = nullptr;
    while (const dirent* entry = readdir(listing)) {
        if (is_package_name(entry->d_name)) {
            found = strdup(entry->d_name);
            break;
        }
    }
    closedir(listing);
    return found;
}

// On success the stream is positioned just after the header, where the directory of records
// starts.
FILE* package_open_named(const char* path) {
    FILE* file = nullptr;
    if (regular_file_open(path, &file) != RegularFileResult::opened) return nullptr;
    uint8_t header[PACKAGE_HEADER_SIZE];
    if (std::fread(header, 1, sizeof header, file) != sizeof header ||
        std::memcmp(header, PACKAGE_MAGIC, sizeof header) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Keeps the path up to and including its last separator: "data/demo.dpk" gives "data/", and
// "demo.dpk" gives an empty string, meaning the current folder.
std::string package_folder(const char* path) {
    const char* end = nullptr;
    for (const char* c = path; *c; ++c) {
        if (*c == '/' || (PATH_BACKSLASH_SEPARATES && *c == '\\')) end = c + 1;
    }
    return end ? std::string(path, end) : std::string();
}

// A record is a name field of PACKAGE_NAME_SIZE bytes followed by big-endian start and end
// offsets. The order of checks lets a short final read whose name bytes are all zero still count
// as the terminator.
PackageRecordRead package_record_read(FILE* stream, PackageRecord* record) {
    uint8_t bytes[PACKAGE_RECORD_SIZE];
    const size_t got = std::fread(bytes, 1, PACKAGE_RECORD_SIZE, stream);
    if (got == 0) return PACKAGE_RECORD_FILE_END;
    if (got < PACKAGE_NAME_SIZE) return PACKAGE_RECORD_CUT_SHORT;
    bool all_zero = true;
    for (uint32_t i = 0; i < PACKAGE_NAME_SIZE; ++i) all_zero = all_zero && bytes[i] == 0;
    if (all_zero) return PACKAGE_RECORD_TERMINATOR;
    if (got < PACKAGE_RECORD_SIZE) return PACKAGE_RECORD_CUT_SHORT;
    // A name that fills the whole field has no zero byte, so the scan is bounded by the field
    // size.
    size_t name_length = 0;
    while (name_length < PACKAGE_NAME_SIZE && bytes[name_length]) ++name_length;
    record->name.assign(reinterpret_cast<const char*>(bytes), name_length);
    record->start = package_get_be32(bytes + PACKAGE_NAME_SIZE);
    record->end = package_get_be32(bytes + PACKAGE_NAME_SIZE + 4);
    return PACKAGE_RECORD_READ;
}

// Records read before the stopping status stay in the vector; the result is the status that ended
// the walk, never PACKAGE_RECORD_READ.
PackageRecordRead package_read_directory(FILE* stream, std::vector<PackageRecord>* records) {
    records->clear();
    if (!stream || std::fseek(stream, PACKAGE_HEADER_SIZE, SEEK_SET) != 0) return PACKAGE_RECORD_CUT_SHORT;
    for (;;) {
        PackageRecord record;
        const PackageRecordRead read = package_record_read(stream, &record);
        if (read != PACKAGE_RECORD_READ) return read;
        records->push_back(std::move(record));
    }
}

// Scans from the directory start on every call, and the first record with the name wins when names
// repeat.
bool package_find_record(FILE* stream, const char* name, PackageRecord* record) {
    if (!stream || !name) return false;
    if (std::fseek(stream, PACKAGE_HEADER_SIZE, SEEK_SET) != 0) return false;
    while (package_record_read(stream, record) == PACKAGE_RECORD_READ) {
        if (std::strncmp(record->name.c_str(), name, PACKAGE_NAME_SIZE) == 0) return true;
    }
    return false;
}

// For example, start 100 and end 99 give size 0; start 100 and end 199 give 100 bytes, which needs
// file_size above 199.
int64_t package_record_size(const PackageRecord& record, int64_t file_size) {
    // The inclusive end makes end = start - 1 an empty entry; anything else
    // must lie wholly inside the file.
    const int64_t size = int64_t(record.end) - int64_t(record.start) + 1;
    if (size < 0 || (size > 0 && int64_t(record.end) >= file_size)) return -1;
    return size;
}

std::optional<std::vector<uint8_t>> package_read_entry(FILE* stream, const char* name) {
    if (!stream || !name) return std::nullopt;
    // Taken before the record search, because the search seeks back to the directory after
    // stream_size has moved to the end.
    const long file_size = stream_size(stream);
    if (file_size < 0) return std::nullopt;
    PackageRecord record;
    if (!package_find_record(stream, name, &record)) return std::nullopt;
    const int64_t size64 = package_record_size(record, file_size);
    if (size64 < 0) return std::nullopt;
    const size_t size = size_t(size64);

    std::vector<uint8_t> bytes(size);
    // An empty entry returns without seeking, whatever its start says.
    if (size == 0) return bytes;
    if (std::fseek(stream, long(record.start), SEEK_SET) != 0) return std::nullopt;
    if (std::fread(bytes.data(), 1, size, stream) < size) return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> package_read_compressed(FILE* stream, const char* name) {
    std::optional<std::vector<uint8_t>> entry = package_read_entry(stream, name);
    // A compressed entry begins with a little-endian inflated length, followed by the zlib stream.
    if (!entry || entry->size() < PACKAGE_LENGTH_FIELD_SIZE) return std::nullopt;
    const int32_t inflated_size = package_get_le32(entry->data());
    const int64_t stream_length = int64_t(entry->size()) - PACKAGE_LENGTH_FIELD_SIZE;
    // Claims beyond the fixed cap or the per-byte ratio are refused before any allocation; a
    // 10-byte stream, for example, may claim at most 10 * PACKAGE_DEFLATE_MAX_RATIO bytes.
    if (inflated_size < 0 || inflated_size > PACKAGE_MAX_INFLATED ||
        inflated_size > stream_length * PACKAGE_DEFLATE_MAX_RATIO || stream_length > INT_MAX)
        return std::nullopt;

    // The extra byte holds a terminating zero, so text entries can be read as C strings; the
    // returned size includes it.
    std::vector<uint8_t> data(size_t(inflated_size) + 1);
    const int produced = stbi_zlib_decode_buffer(
        reinterpret_cast<char*>(data.data()), inflated_size,
        reinterpret_cast<const char*>(entry->data() + PACKAGE_LENGTH_FIELD_SIZE), int(stream_length));
    // A damaged stream, or one that inflates to more or fewer bytes than its
    // length field says, is treated as a missing entry.
    if (produced != inflated_size) return std::nullopt;
    data[size_t(inflated_size)] = 0;
    return data;
}
