// Package reader tests: lookups by name over hand-built package files,
// records and compressed entries that do not fit the file, and opening a
// package the user named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package_builder.h"
#include "storage/package.h"
#include "temp_dir.h"

namespace {

std::string as_string(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The first PACKAGE_HEADER_SIZE bytes of PACKAGE_MAGIC. The offsets the tests compute (3 + 40 per
// record, 83 for one record and its terminator) take this header as 3 bytes and a record as 40: a
// 32-byte name, then a start and an end offset.
const std::string HEADER(reinterpret_cast<const char*>(PACKAGE_MAGIC), PACKAGE_HEADER_SIZE);

// Start and end are absolute file offsets and the end is inclusive. "first" at 3..7 is its five
// bytes.
std::string record_bytes(const std::string& name, uint32_t start, uint32_t end) {
    return as_string(test_package_record(name, start, end));
}

// A package laid out as the author's tool writes it: header, directory,
// terminating record, then the data of each entry in order.
std::string build_package(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<TestEntry> test_entries;
    for (const auto& [name, bytes] : entries) test_entries.push_back({name, test_bytes(bytes)});
    return as_string(test_package(test_entries));
}

// A compressed entry whose length field says `length_field`.
std::string compressed_entry(const std::string& plain, int32_t length_field) {
    // The entry begins with a 4-byte little-endian length of the inflated data. Overwriting that
    // field after compressing lets a test give a length that disagrees with the stream.
    std::vector<uint8_t> entry = test_compress(test_bytes(plain));
    package_put_le32(entry.data(), uint32_t(length_field));
    return as_string(entry);
}

// The honest form: the length field equals the plain text's size.
std::string compressed_entry(const std::string& plain) {
    return compressed_entry(plain, int32_t(plain.size()));
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// An open package file for one test.
struct OpenPackage {
    TempDir dir;
    FILE* file = nullptr;
    // A failed fopen leaves file null, and tests assert on it before use.
    explicit OpenPackage(const std::string& bytes) {
        write_file(dir.file("test.dpk"), bytes);
        file = std::fopen(dir.file("test.dpk").c_str(), "rb");
    }
    // The destructor body runs before the TempDir member is destroyed, so the file is closed
    // before its folder goes.
    ~OpenPackage() {
        if (file) std::fclose(file);
    }
};

// Exactly 32 characters: it fills the whole name field and leaves no terminating zero.
const std::string NAME32 = "abcdefghijklmnopqrstuvwxyz012345";

}  // namespace

TEST(Package, FindsEveryEntryByName) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"a.png", "png bytes"},
        {NAME32, "thirty-two"},
        {"x", std::string(1, '\0')},
        {"b.mdl", std::string(5000, 'm')},
    };
    OpenPackage p(build_package(entries));
    ASSERT_NE(p.file, nullptr);
    for (const auto& [name, bytes] : entries) {
        auto found = package_read_entry(p.file, name.c_str());
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(as_string(*found), bytes) << name;
    }
    // None of these may match: the empty name, prefixes of "a.png", a trailing space, other letter
    // case, and NAME32 less its last character. A match needs the full name field, not a prefix of
    // it.
    for (const char* missing : {"", "a", "a.pn", "a.png ", "A.PNG", "abcdefghijklmnopqrstuvwxyz01234", "zz"}) {
        EXPECT_FALSE(package_read_entry(p.file, missing)) << missing;
    }
}

TEST(Package, LongLookupNameMatchesOverFirst32Bytes) {
    OpenPackage p(build_package({{NAME32, "long"}}));
    // The lookup name runs past 32 bytes, but only its first 32 are compared, so the suffix still
    // finds NAME32.
    auto found = package_read_entry(p.file, (NAME32 + "-and-more.png").c_str());
    ASSERT_TRUE(found);
    EXPECT_EQ(as_string(*found), "long");
}

TEST(Package, DirectoryWithoutTerminatorEndingAtEndOfFile) {
    // The records point at their own name bytes: data may lie anywhere in the file.
    std::string bytes = HEADER;
    // Offsets 3..7 are the first record's own name bytes, right after the 3-byte header.
    bytes += record_bytes("first", 3, 7);      // "first"
    // 43 = 3 + 40, where the second record's name "second" lies, 43..48.
    bytes += record_bytes("second", 43, 48);   // "second"
    OpenPackage p(bytes);
    auto first = package_read_entry(p.file, "first");
    auto second = package_read_entry(p.file, "second");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(as_string(*first), "first");
    EXPECT_EQ(as_string(*second), "second");
    // With no terminator the directory ends with the file, and a missing name is reported as not
    // found.
    EXPECT_FALSE(package_read_entry(p.file, "third"));
}

TEST(Package, DirectoryCutShortIsNotFound) {
    const std::string whole = build_package({{"a", "1"}, {"b", "22"}});
    // Cut inside the second record's name and inside its offsets.
    for (size_t cut : {size_t(3 + 40 + 10), size_t(3 + 40 + 32 + 3), size_t(3 + 2), size_t(0)}) {
        OpenPackage p(whole.substr(0, cut));
        EXPECT_FALSE(package_read_entry(p.file, "b")) << cut;
    }
}

TEST(Package, DirectoryReaderListsTheRecordsAndTellsHowTheDirectoryEnds) {
    const std::string whole = build_package({{"a", "1"}, {"b", "22"}});
    // 83 bytes: the header and two records with no terminator.
    const std::string unterminated = whole.substr(0, 3 + 2 * 40);
    std::string empty_name_record = whole;
    // Only the first name byte becomes zero; the 'x' at 3 + 5 keeps the 32 name bytes from being
    // all zero. The record therefore stays a record, and its name reads as "".
    empty_name_record[3] = '\0';      // a name that starts with a zero byte but is not all zero
    empty_name_record[3 + 5] = 'x';   // is a record, not the end
    struct Case {
        const char* what;
        std::string bytes;
        PackageRecordRead ending;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"terminated", whole, PACKAGE_RECORD_TERMINATOR, {"a", "b"}},
        {"ends with the file", unterminated, PACKAGE_RECORD_FILE_END, {"a", "b"}},
        {"terminator cut after its name", whole.substr(0, 3 + 2 * 40 + 32), PACKAGE_RECORD_TERMINATOR, {"a", "b"}},
        {"cut inside a name", whole.substr(0, 3 + 40 + 10), PACKAGE_RECORD_CUT_SHORT, {"a"}},
        {"cut inside the offsets", whole.substr(0, 3 + 40 + 35), PACKAGE_RECORD_CUT_SHORT, {"a"}},
        {"header only", whole.substr(0, 3), PACKAGE_RECORD_FILE_END, {}},
        {"empty name", empty_name_record, PACKAGE_RECORD_TERMINATOR, {"", "b"}},
    };
    for (const Case& c : cases) {
        OpenPackage p(c.bytes);
        std::vector<PackageRecord> records;
        EXPECT_EQ(package_read_directory(p.file, &records), c.ending) << c.what;
        ASSERT_EQ(records.size(), c.names.size()) << c.what;
        for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].name, c.names[i]) << c.what;
    }
    OpenPackage p(whole);
    std::vector<PackageRecord> records;
    package_read_directory(p.file, &records);
    ASSERT_EQ(records.size(), 2u);
    // Data begins at 123, after the header, two records and the terminator. "a" takes byte 123, so
    // "b" runs 124..125.
    EXPECT_EQ(records[1].start, 3u + 3 * 40 + 1);   // "b" follows the one byte of "a"
    EXPECT_EQ(records[1].end, 3u + 3 * 40 + 2);
}

TEST(Package, RecordsOutsideTheFileAreMissingAndEmptyEntriesAreFound) {
    struct Case { uint32_t start; uint32_t end; bool found; };
    // The file: header, one record, terminator, then 10 data bytes at 83..92.
    const uint32_t data = 83;
    // Sizes are end - start + 1 with an inclusive end. {88, 87} gives 0 bytes and is found. {0,
    // 0xFFFFFFFF} would wrap to 0 in 32 bits, yet it is refused as 2^32 bytes.
    const Case cases[] = {
        {data, data + 9, true},           // exactly the data
        {data + 9, data + 9, true},       // the last byte alone
        {data, data + 10, false},         // one past the end
        {data + 10, data + 10, false},    // starts past the end
        {data + 5, data + 4, true},       // end just before start: an empty entry
        {data + 5, data, false},          // end before start
        {0, 0xFFFFFFFFu, false},          // 2^32 bytes: past the end, not an empty entry
        {0xFFFFFFF0u, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        std::string bytes = HEADER + record_bytes("e", c.start, c.end);
        // The terminating record: PACKAGE_RECORD_SIZE zero bytes.
        bytes += std::string(PACKAGE_RECORD_SIZE, '\0');
        bytes += "0123456789";
        ASSERT_EQ(bytes.size(), data + 10);
        OpenPackage p(bytes);
        auto found = package_read_entry(p.file, "e");
        EXPECT_EQ(bool(found), c.found) << c.start << ".." << c.end;
        // package_record_size gives a usable size (zero or more) exactly when package_read_entry
        // finds the entry.
        EXPECT_EQ(package_record_size({"e", c.start, c.end}, int64_t(bytes.size())) >= 0, c.found)
            << c.start << ".." << c.end;
        if (found) {
            // The size is computed in 32-bit arithmetic, as the reader does.
            EXPECT_EQ(found->size(), size_t(uint32_t(c.end - c.start + 1)));
        }
    }
}

TEST(Package, CompressedEntriesInflateWithTrailingZero) {
    const std::string text = "<Demo><Scenes><Scene name=\"a\"/></Scenes></Demo>";
    OpenPackage p(build_package({{"demo.xmlz", compressed_entry(text)},
                                 {"empty.xmlz", compressed_entry("")},
                                 {"raw", "plain"}}));
    auto demo = package_read_compressed(p.file, "demo.xmlz");
    ASSERT_TRUE(demo);
    // The inflated buffer is one byte longer than the text and ends in a zero, so it also reads as
    // a C string.
    ASSERT_EQ(demo->size(), text.size() + 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(demo->data())), text);
    EXPECT_EQ(demo->back(), 0);
    auto empty = package_read_compressed(p.file, "empty.xmlz");
    ASSERT_TRUE(empty);
    // An empty compressed entry inflates to the lone zero.
    EXPECT_EQ(empty->size(), 1u);
    EXPECT_FALSE(package_read_compressed(p.file, "missing.xmlz"));
}

TEST(Package, BadCompressedEntriesAreMissing) {
    const std::string text(3000, 'x');
    std::string good = compressed_entry(text);
    std::string damaged = good;
    // XOR every third byte from offset 6. This leaves the length field and the first two stream
    // bytes intact, so the stream itself is damaged.
    for (size_t i = 6; i < damaged.size(); i += 3) damaged[i] = char(damaged[i] ^ 0x5A);
    std::string bad_header = good;
    // Byte 4 is the first byte after the length field.
    bad_header[4] = 0x12;
    // Each case must fail. The length field must be non-negative and plausible for the stream, and
    // it must equal the inflated size exactly (off by one either way fails). The stream must also
    // be whole, undamaged and zlib.
    const std::pair<const char*, std::string> cases[] = {
        {"too short for a length", "ab"},
        {"length only", compressed_entry(text).substr(0, 4)},
        {"negative length", compressed_entry(text, -1)},
        {"absurd length", compressed_entry(text, 0x7FFFFFFF)},
        {"beyond deflate ratio", compressed_entry("", 100000)},
        {"inflates short", compressed_entry(text, int32_t(text.size() + 1))},
        {"inflates long", compressed_entry(text, int32_t(text.size() - 1))},
        {"truncated stream", good.substr(0, good.size() / 2)},
        {"damaged stream", damaged},
        {"not a zlib header", bad_header},
        {"not compressed at all", std::string(4, '\0') + "plain text"},
    };
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [name, bytes] : cases) entries.push_back({name, bytes});
    OpenPackage p(build_package(entries));
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(package_read_compressed(p.file, name)) << name;
        // The raw bytes are still found, so each failure comes from inflating, not from the
        // lookup.
        EXPECT_TRUE(package_read_entry(p.file, name)) << name;  // the raw entry is there
    }
}

TEST(Package, DamagedPackagesNeverReadOutOfBounds) {
    const std::string whole = build_package({{"loading.xmlz", compressed_entry(std::string(500, 'l'))},
                                             {"a.png", "png"},
                                             {"demo.xmlz", compressed_entry("<Demo/>")}});
    TempDir dir;
    // A fixed seed with a linear congruential step, so every run damages the same bytes.
    uint32_t seed = 99;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = whole;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Four bytes per round are overwritten at positions and with values taken from the
            // high bits of the seed.
            bytes[(seed >> 8) % bytes.size()] = char(seed >> 24);
        }
        seed = seed * 1664525u + 1013904223u;
        // Every third round also cuts the file to a random length below its size.
        if (round % 3 == 0) bytes.resize((seed >> 8) % bytes.size());
        write_file(dir.file("d.dpk"), bytes);
        FILE* file = std::fopen(dir.file("d.dpk").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        for (const char* name : {"loading.xmlz", "a.png", "demo.xmlz"}) {
            auto entry = package_read_entry(file, name);
            if (entry) {
                // However damaged the directory, no entry can be larger than the file that holds
                // it.
                EXPECT_LE(entry->size(), bytes.size());
            }
            auto inflated = package_read_compressed(file, name);
            if (inflated) {
                // Any inflated result still carries its trailing zero.
                EXPECT_EQ(inflated->back(), 0);
            }
        }
        std::fclose(file);
    }
}

// A package named by the user opens only when it is a regular file that
// begins with the package header; the stream then reads its entries.
TEST(Package, NamedPackageOpensOnlyAsARegularFileWithTheHeader) {
    TempDir dir;
    const std::string package = build_package({{"a.png", "png"}});
    // This file has no .dpk suffix yet opens: the checks look at the file type and the header, not
    // the name.
    write_file(dir.file("renamed"), package);
    write_file(dir.file("text.dpk"), "DP is not a package\n");
    // Only the first two header bytes.
    write_file(dir.file("short.dpk"), HEADER.substr(0, 2));
    write_file(dir.file("empty.dpk"), "");
    std::filesystem::create_directory(dir.file("folder.dpk"));
    // A FIFO, like the folder, exists but is not a regular file.
    ASSERT_EQ(mkfifo(dir.file("pipe.dpk").c_str(), 0600), 0);
    struct Case { const char* name; bool opens; };
    for (const Case& c : {Case{"renamed", true}, Case{"text.dpk", false}, Case{"short.dpk", false},
                          Case{"empty.dpk", false}, Case{"folder.dpk", false}, Case{"pipe.dpk", false},
                          Case{"gone.dpk", false}}) {
        FILE* file = package_open_named(dir.file(c.name).c_str());
        EXPECT_EQ(file != nullptr, c.opens) << c.name;
        if (!file) continue;
        // The returned stream serves entry lookups directly.
        EXPECT_EQ(package_read_entry(file, "a.png"), test_bytes("png")) << c.name;
        std::fclose(file);
    }
}

TEST(Package, FolderOfANamedPackage) {
    struct Case { const char* path; const char* folder; };
    for (const Case& c : {Case{"demo.dpk", ""}, Case{"demos/party/demo.dpk", "demos/party/"},
                          Case{"/srv/demo.dpk", "/srv/"}, Case{"/demo.dpk", "/"}, Case{"./demo", "./"}, Case{"", ""}}) {
        // The folder is everything up to and including the last '/'. It is empty when there is no
        // '/'.
        EXPECT_EQ(package_folder(c.path), c.folder) << c.path;
    }
}
