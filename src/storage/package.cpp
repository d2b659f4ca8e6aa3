// The demo package reader: finds the package file in the current directory and
// reads entries (plain or zlib-compressed) by name. Depends on the C library,
// POSIX directory listing and stb_image's inflater.
#include "storage/package.h"

#include <dirent.h>
#include <stb_image.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t PACKAGE_SUFFIX_LENGTH = 3;          // "dpk"
constexpr size_t PACKAGE_MIN_NAME_LENGTH = 5;

}  // namespace

bool is_package_name(const char* name) {
    const size_t length = std::strlen(name);
    return length >= PACKAGE_MIN_NAME_LENGTH &&
           std::memcmp(name + length - PACKAGE_SUFFIX_LENGTH, "dpk", PACKAGE_SUFFIX_LENGTH) == 0;
}

namespace {

// Size of the file behind the stream, or -1 when it cannot be told.
long stream_size(FILE* stream) {
    if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
    return std::ftell(stream);
}

}  // namespace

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

std::optional<std::vector<uint8_t>> package_read_entry(FILE* stream, const char* name) {
    if (!stream || !name) return std::nullopt;
    const long file_size = stream_size(stream);
    if (file_size < 0) return std::nullopt;
    if (std::fseek(stream, PACKAGE_HEADER_SIZE, SEEK_SET) != 0) return std::nullopt;

    uint8_t record_name[PACKAGE_NAME_SIZE];
    for (;;) {
        if (std::fread(record_name, 1, PACKAGE_NAME_SIZE, stream) < PACKAGE_NAME_SIZE)
            return std::nullopt;
        bool all_zero = true;
        for (uint8_t b : record_name) all_zero = all_zero && b == 0;
        if (all_zero) return std::nullopt;
        if (std::strncmp(reinterpret_cast<const char*>(record_name), name, PACKAGE_NAME_SIZE) == 0)
            break;
        if (std::fseek(stream, PACKAGE_OFFSETS_SIZE, SEEK_CUR) != 0) return std::nullopt;
    }

    uint8_t offsets[PACKAGE_OFFSETS_SIZE];
    if (std::fread(offsets, 1, PACKAGE_OFFSETS_SIZE, stream) < PACKAGE_OFFSETS_SIZE)
        return std::nullopt;  // directory cut short inside the record
    const uint32_t start = package_get_be32(offsets);
    const uint32_t end = package_get_be32(offsets + 4);
    // The inclusive end makes end = start - 1 an empty entry; anything else
    // must lie wholly inside the file.
    const int64_t size64 = int64_t(end) - int64_t(start) + 1;
    if (size64 < 0 || (size64 > 0 && int64_t(end) >= int64_t(file_size))) return std::nullopt;
    const size_t size = size_t(size64);

    std::vector<uint8_t> bytes(size);
    if (size == 0) return bytes;
    if (std::fseek(stream, long(start), SEEK_SET) != 0) return std::nullopt;
    if (std::fread(bytes.data(), 1, size, stream) < size) return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> package_read_compressed(FILE* stream, const char* name) {
    std::optional<std::vector<uint8_t>> entry = package_read_entry(stream, name);
    if (!entry || entry->size() < PACKAGE_LENGTH_FIELD_SIZE) return std::nullopt;
    const int32_t inflated_size = package_get_le32(entry->data());
    const int64_t stream_length = int64_t(entry->size()) - PACKAGE_LENGTH_FIELD_SIZE;
    if (inflated_size < 0 || inflated_size > PACKAGE_MAX_INFLATED ||
        inflated_size > stream_length * PACKAGE_DEFLATE_MAX_RATIO || stream_length > INT_MAX)
        return std::nullopt;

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
