// Package building and entry inflating for the author's tool. Depends on
// zlib and core/files (reading the files that become entries).
#include "package/package_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/files.h"

namespace {

// The largest value a directory's 32-bit start or end field holds; package_build checks the
// inclusive end of the last byte against it.
constexpr uint64_t PACKAGE_MAX_OFFSET = 0xFFFFFFFFull;

// Appends one directory field in the byte order package_put_be32 writes; package_build calls it
// twice per record, start then end.
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[4];
    package_put_be32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::vector<uint8_t> package_compress(const std::vector<uint8_t>& plain) {
    // compressBound is zlib's worst case for this input, so compress2 has room; it then sets size
    // to the stream's real length and the resize trims the spare bytes.
    uLongf size = compressBound(plain.size());
    std::vector<uint8_t> out(PACKAGE_LENGTH_FIELD_SIZE + size);
    const uint32_t length = uint32_t(plain.size());
    // The plain length is cut to 32 bits; package_inflate refuses any length above
    // PACKAGE_MAX_INFLATED.
    package_put_le32(out.data(), length);
    compress2(out.data() + PACKAGE_LENGTH_FIELD_SIZE, &size, plain.data(), plain.size(), Z_BEST_COMPRESSION);
    out.resize(PACKAGE_LENGTH_FIELD_SIZE + size);
    return out;
}

bool package_input_from_file(const std::string& path, PackageInput* out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, &bytes, error)) return false;
    std::string name = std::filesystem::path(path).filename().string();
    if (ends_with(name, ".xml")) {
        // The player refuses a compressed entry that inflates past PACKAGE_MAX_INFLATED, so such a
        // file is refused here, where its name can still be given.
        if (int64_t(bytes.size()) > PACKAGE_MAX_INFLATED) {
            *error = path + ": too large for a compressed entry (the player accepts at most " +
                     std::to_string(PACKAGE_MAX_INFLATED) + " bytes)";
            return false;
        }
        out->name = name + "z";
        out->data = package_compress(bytes);
    } else {
        out->name = name;
        out->data = std::move(bytes);
    }
    return true;
}

bool package_build(const std::vector<PackageInput>& entries, std::vector<uint8_t>* out,
                   std::string* error) {
    std::set<std::string> names;
    // The first entry starts after the magic and one record per entry plus one more: the all-zero
    // record written after the last entry's.
    uint64_t offset = sizeof PACKAGE_MAGIC + PACKAGE_RECORD_SIZE * (entries.size() + 1);
    for (const PackageInput& e : entries) {
        if (e.name.empty() || e.name.size() > PACKAGE_NAME_SIZE ||
            e.name.find('\0') != std::string::npos) {
            *error = "entry name \"" + e.name + "\" must be 1 to 32 bytes long";
            return false;
        }
        if (!names.insert(e.name).second) {
            *error = "duplicate entry name \"" + e.name + "\"";
            return false;
        }
        // The directory stores an inclusive end: an entry holds at least one byte.
        if (e.data.empty()) {
            *error = "entry \"" + e.name + "\" is empty; a package entry holds at least one byte";
            return false;
        }
        offset += e.data.size();
        // offset - 1 is the last byte's inclusive end, which must fit a 32-bit field; offset is at
        // least 1 here because empty entries are refused above.
        if (offset - 1 > PACKAGE_MAX_OFFSET) {
            *error = "package would exceed 4 GiB";
            return false;
        }
    }

    out->assign(PACKAGE_MAGIC, PACKAGE_MAGIC + sizeof PACKAGE_MAGIC);
    // Every size was checked, so these 32-bit sums cannot wrap; for example, start 100 and a
    // 10-byte entry give end 109 and next start 110.
    uint32_t start = uint32_t(sizeof PACKAGE_MAGIC + PACKAGE_RECORD_SIZE * (entries.size() + 1));
    for (const PackageInput& e : entries) {
        const size_t name_at = out->size();
        // Names are zero-padded to PACKAGE_NAME_SIZE; a name of exactly that length has no
        // terminating zero.
        out->resize(name_at + PACKAGE_NAME_SIZE, 0);
        std::memcpy(out->data() + name_at, e.name.data(), e.name.size());
        const uint32_t end = start + uint32_t(e.data.size() - 1);
        put_be32(*out, start);
        put_be32(*out, end);
        start = end + 1;
    }
    out->resize(out->size() + PACKAGE_RECORD_SIZE, 0);
    // Data follows in record order, so each entry lands at the start its record names.
    for (const PackageInput& e : entries) out->insert(out->end(), e.data.begin(), e.data.end());
    return true;
}

bool package_inflate(const uint8_t* entry, size_t size, std::vector<uint8_t>* out, std::string* error) {
    if (size < PACKAGE_LENGTH_FIELD_SIZE) {
        *error = "too short for a compressed entry";
        return false;
    }
    const int32_t length = package_get_le32(entry);
    const int64_t stream_size = int64_t(size - PACKAGE_LENGTH_FIELD_SIZE);
    // A forged length could ask for a huge buffer; a deflate stream expands at most
    // PACKAGE_DEFLATE_MAX_RATIO times, so the length is held to the stream's size times that
    // ratio.
    if (length < 0 || length > PACKAGE_MAX_INFLATED || length > stream_size * PACKAGE_DEFLATE_MAX_RATIO) {
        *error = "not a compressed entry (inflated length " + std::to_string(length) + " is impossible)";
        return false;
    }
    // One spare byte shows whether the stream holds more than its length says.
    std::vector<uint8_t> inflated(size_t(length) + 1);
    uLongf produced = uLongf(inflated.size());
    uLong consumed = uLong(stream_size);
    const int result = uncompress2(inflated.data(), &produced, entry + PACKAGE_LENGTH_FIELD_SIZE, &consumed);
    // A stream holding more than length bytes either fills the spare byte, making produced length
    // + 1, or overruns the buffer and fails, so both are refused, as are short streams.
    if (result != Z_OK || produced != uLongf(length)) {
        *error = "not a compressed entry (the zlib stream is damaged or does not hold " +
                 std::to_string(length) + " bytes)";
        return false;
    }
    // Drops the spare byte.
    inflated.resize(size_t(length));
    *out = std::move(inflated);
    return true;
}
