// Several named files in one fuzz input, for the targets that read a package
// or a folder (check, preview_reload). The input is the first file, unnamed,
// then each further file after a marker line: "\n%%% NAME\n" for a file
// stored as is, "\n%%%z NAME\n" for one the target stores compressed. A
// marker without its closing line end names a file that is empty. The
// markers are in the document targets' dictionary. A compressed file is
// stored as a package's compressed entry (fuzz_compressed_entry).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FuzzPart {
    std::string name;   // empty for the first part
    bool compressed;
    std::string bytes;
};

// At most `limit` parts; the rest of the input stays in the last one.
inline std::vector<FuzzPart> fuzz_parts(const uint8_t* data, size_t size, size_t limit) {
    constexpr std::string_view MARKER = "\n%%%";
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<FuzzPart> parts;
    FuzzPart current{"", false, ""};
    size_t at = 0;
    for (;;) {
        const size_t marker = parts.size() + 1 < limit ? input.find(MARKER, at) : std::string_view::npos;
        current.bytes.assign(input.substr(at, marker == std::string_view::npos ? input.size() - at : marker - at));
        parts.push_back(std::move(current));
        if (marker == std::string_view::npos) return parts;
        size_t name_at = marker + MARKER.size();
        current = FuzzPart{"", false, ""};
        if (name_at < input.size() && input[name_at] == 'z') {
            current.compressed = true;
            ++name_at;
        }
        if (name_at < input.size() && input[name_at] == ' ') ++name_at;
        const size_t line_end = input.find('\n', name_at);
        if (line_end == std::string_view::npos) {
            current.name.assign(input.substr(name_at));
            parts.push_back(std::move(current));
            return parts;
        }
        current.name.assign(input.substr(name_at, line_end - name_at));
        at = line_end + 1;
    }
}

// A compressed entry as packages store them (the inflated length, 4 bytes
// little-endian, then a zlib stream) made of stored blocks: every inflater
// reads them, and they cost nothing to make, where zlib's deflate set-up is
// most of a small input's time under the sanitizers.
inline std::string fuzz_compressed_entry(const std::string& plain) {
    constexpr size_t STORED_BLOCK_MAX = 65535;
    constexpr uint32_t ADLER_MOD = 65521;
    std::string out;
    const uint32_t length = uint32_t(plain.size());
    for (int shift = 0; shift < 32; shift += 8) out.push_back(char(length >> shift));
    out += "\x78\x01";   // deflate, 32 KiB window, no dictionary; a multiple of 31
    size_t at = 0;
    do {
        const size_t block = std::min(plain.size() - at, STORED_BLOCK_MAX);
        const bool last = at + block == plain.size();
        out.push_back(last ? 1 : 0);   // BFINAL, BTYPE 00: stored
        out.push_back(char(block & 0xFF));
        out.push_back(char(block >> 8));
        out.push_back(char(~block & 0xFF));
        out.push_back(char((~block >> 8) & 0xFF));
        out.append(plain, at, block);
        at += block;
    } while (at < plain.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : plain) {
        a = (a + c) % ADLER_MOD;
        b = (b + a) % ADLER_MOD;
    }
    const uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(adler >> shift));
    return out;
}
