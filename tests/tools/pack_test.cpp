// tavtool pack / list / extract: packages written by the tool round-trip
// through the tool and are read by the player's own reader; bad input writes
// no package and fails with a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "package_builder.h"
#include "storage/package.h"
#include "temp_dir.h"

namespace {

// Wraps the path in single quotes so that the shell passes a path with spaces as one argument.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Arguments are appended to the tool path as given, so callers must quote any paths inside them.
std::string tool(const std::string& args) { return std::string(TAV_TAVTOOL_PATH) + " " + args; }

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode writes bytes such as '\0' and '\n' unchanged. The stream is a temporary, so it
    // is flushed and closed at the end of this statement, before any tool run reads the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A linear congruential generator makes the same bytes for the same seed on every run. Each byte
// is taken from bits 16 and up of the state, because the low bits of such a generator repeat with
// short periods.
std::string binary_blob(size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = char(seed >> 16);
    }
    return out;
}

// Twenty-six letters and six digits make 32 bytes, which fills the record's whole name field with
// no terminating zero.
const std::string NAME32 = "abcdefghijklmnopqrstuvwxyz012345";

// The entry name differs from the file name only for .xml files, which are stored compressed under
// a .xmlz name.
struct Sample {
    std::string file;   // file name on disk
    std::string entry;  // entry name in the package
    std::string bytes;
    bool compressed;
};

// A folder with sample files and the package the tool made from them.
class PackTool : public ::testing::Test {
protected:
    TempDir dir;
    // The samples cover a random binary file, a renamed and compressed XML file, a name at the
    // 32-byte limit, a one-byte entry that holds a zero byte, and a 70000-byte entry larger than
    // 16 bits can count. Tests rely on this order: records are checked in this sequence, and
    // samples[1] is the XML file.
    std::vector<Sample> samples = {
        {"logo.png", "logo.png", binary_blob(3000, 7), false},
        {"demo.xml", "demo.xmlz", "<Demo title=\"t\">\n  <Scenes/>\n</Demo>\n", true},
        {NAME32, NAME32, "thirty-two byte name", false},
        {"one", "one", std::string(1, '\0'), false},
        {"ship.mdl", "ship.mdl", binary_blob(70000, 3), false},
    };
    std::filesystem::path package() const { return dir.file("out.dpk"); }

    // Writes every sample to disk, then packs all of them in vector order and returns the tool's
    // exit status.
    int pack(std::string* output = nullptr) {
        std::string args = "pack " + quoted(package());
        for (const Sample& s : samples) {
            write_file(dir.file(s.file), s.bytes);
            args += " " + quoted(dir.file(s.file));
        }
        return run_command(tool(args), output, true);
    }
};

}  // namespace

// Expected layout: a 3-byte magic, then one 40-byte record per entry (a 32-byte zero-padded name,
// a big-endian start and a big-endian inclusive end), then an all-zero record, then the data.
TEST_F(PackTool, LayoutIsThePlayersFormat) {
    ASSERT_EQ(pack(), 0);
    const std::string bytes = read_file(package());
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), std::string("DP\x01"));
    const size_t n = samples.size();
    // With the five samples, data starts at 3 + 40 * 6 = 243.
    size_t data = 3 + 40 * (n + 1);
    EXPECT_EQ(bytes.substr(3 + 40 * n, 40), std::string(40, '\0'));
    for (size_t i = 0; i < n; ++i) {
        const std::string record = bytes.substr(3 + 40 * i, 40);
        std::string name = samples[i].entry;
        name.resize(32, '\0');
        EXPECT_EQ(record.substr(0, 32), name);
        auto be = [&](size_t at) {
            uint32_t v = 0;
            for (size_t k = 0; k < 4; ++k) v = (v << 8) | uint8_t(record[at + k]);
            return v;
        };
        EXPECT_EQ(be(32), data) << samples[i].entry;  // back to back, in order
        // End is inclusive, so the next entry starts one byte later. For example, logo.png's 3000
        // bytes at 243 end at 3242, and demo.xmlz must start at 3243.
        data = be(36) + 1;
    }
    // After the last entry, data points one past its end, so the file holds no trailing bytes.
    EXPECT_EQ(data, bytes.size());
}

TEST_F(PackTool, PlayerReaderFindsEveryEntry) {
    ASSERT_EQ(pack(), 0);
    FILE* file = std::fopen(package().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    for (const Sample& s : samples) {
        if (s.compressed) {
            auto inflated = package_read_compressed(file, s.entry.c_str());
            ASSERT_TRUE(inflated) << s.entry;
            // The compressed reader returns the text followed by a terminating zero byte.
            EXPECT_EQ(std::string(inflated->begin(), inflated->end()), s.bytes + '\0');
        } else {
            auto entry = package_read_entry(file, s.entry.c_str());
            ASSERT_TRUE(entry) << s.entry;
            EXPECT_EQ(std::string(entry->begin(), entry->end()), s.bytes) << s.entry;
        }
    }
    // Only the renamed entry exists; the on-disk name demo.xml is not in the package.
    EXPECT_FALSE(package_read_entry(file, "demo.xml"));
    std::fclose(file);
}

// List prints a header line, then one line per entry with name, start, inclusive end and size, all
// padded to the header's width.
TEST_F(PackTool, ListAndExtractRoundTrip) {
    ASSERT_EQ(pack(), 0);
    std::string listing;
    ASSERT_EQ(run_command(tool("list " + quoted(package())), &listing), 0);
    std::istringstream lines(listing);
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find("NAME"), std::string::npos);
    EXPECT_NE(line.find("SIZE"), std::string::npos);
    const size_t width = line.size();
    for (const Sample& s : samples) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.size(), width) << line;  // aligned columns
        std::istringstream fields(line);
        std::string name;
        uint64_t start, end, size;
        fields >> name >> start >> end >> size;
        EXPECT_EQ(name, s.entry);
        // The size is the stored size, so for compressed entries it is only checked against start
        // and end.
        EXPECT_EQ(size, end - start + 1);
        if (!s.compressed) {
            EXPECT_EQ(size, s.bytes.size());
        }
    }
    // The listing has no line beyond one per entry.
    EXPECT_FALSE(std::getline(lines, line));

    for (const Sample& s : samples) {
        const auto out = dir.file("x-" + s.entry);
        // The flag is placed before the package when extracting to a file and after the entry name
        // when writing to stdout, so both positions must be accepted.
        const std::string inflate = s.compressed ? " --inflate" : "";
        ASSERT_EQ(run_command(tool("extract" + inflate + " " + quoted(package()) + " " + s.entry + " " +
                                   quoted(out)), nullptr), 0) << s.entry;
        EXPECT_EQ(read_file(out), s.bytes) << s.entry;
        std::string stdout_bytes;
        ASSERT_EQ(run_command(tool("extract " + quoted(package()) + " " + s.entry + inflate), &stdout_bytes), 0);
        EXPECT_EQ(stdout_bytes, s.bytes) << s.entry;
    }
    // Without --inflate a compressed entry comes out as stored: length field first.
    std::string raw;
    ASSERT_EQ(run_command(tool("extract " + quoted(package()) + " demo.xmlz"), &raw), 0);
    ASSERT_GE(raw.size(), 4u);
    // The low two bytes of the stored entry, read little-endian, must equal the uncompressed
    // text's length.
    EXPECT_EQ(uint8_t(raw[0]) | uint8_t(raw[1]) << 8, samples[1].bytes.size());
}

TEST_F(PackTool, BadInputWritesNoPackage) {
    TempDir other;
    write_file(dir.file("a.png"), "a");
    write_file(dir.file("empty.bin"), "");
    write_file(dir.file("b.xml"), "<b/>");
    // Renaming b.xml to b.xmlz makes it collide with this file, although the on-disk names differ.
    write_file(other.file("b.xmlz"), "z");
    write_file(other.file("a.png"), "other a");
    // 33 characters, one over the record's name field.
    write_file(dir.file(NAME32 + "x"), "too long");
    std::filesystem::create_directory(dir.file("folder"));
    struct Case { const char* what; std::string files; const char* message; };
    const Case cases[] = {
        {"name too long", quoted(dir.file(NAME32 + "x")), "32"},
        {"duplicate base name", quoted(dir.file("a.png")) + " " + quoted(other.file("a.png")), "duplicate"},
        {"duplicate after renaming", quoted(dir.file("b.xml")) + " " + quoted(other.file("b.xmlz")), "duplicate"},
        {"missing file", quoted(dir.file("a.png")) + " " + quoted(dir.file("nope")), "nope"},
        {"folder", quoted(dir.file("folder")), "directory"},
        {"empty file", quoted(dir.file("empty.bin")), "empty"},
    };
    for (const Case& c : cases) {
        // Refilled before every case so that any write by the failed pack would show.
        write_file(package(), "previous");
        std::string output;
        EXPECT_NE(run_command(tool("pack " + quoted(package()) + " " + c.files), &output, true), 0) << c.what;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.what << ": " << output;
        EXPECT_EQ(read_file(package()), "previous") << c.what;
    }
    std::filesystem::remove(package());
    // With no earlier file, a failed pack must create none.
    EXPECT_NE(run_command(tool("pack " + quoted(package()) + " " + quoted(dir.file("empty.bin"))), nullptr, true), 0);
    EXPECT_FALSE(std::filesystem::exists(package()));
    // No temporary files are left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find("out.dpk"), std::string::npos) << e.path();
    // An empty .xml still makes a valid compressed entry.
    write_file(dir.file("e.xml"), "");
    // Unlike empty.bin, an empty .xml is accepted, because its compressed entry holds the
    // terminating zero and inflates to one byte.
    ASSERT_EQ(run_command(tool("pack " + quoted(package()) + " " + quoted(dir.file("e.xml"))), nullptr), 0);
    FILE* file = std::fopen(package().c_str(), "rb");
    auto inflated = package_read_compressed(file, "e.xmlz");
    ASSERT_TRUE(inflated);
    EXPECT_EQ(inflated->size(), 1u);
    std::fclose(file);
}

TEST_F(PackTool, ListAndExtractErrors) {
    ASSERT_EQ(pack(), 0);
    write_file(dir.file("junk.dpk"), "not a package");
    struct Case { const char* what; std::string args; };
    const Case cases[] = {
        {"missing entry", "extract " + quoted(package()) + " nothing.png"},
        {"inflate a plain entry", "extract --inflate " + quoted(package()) + " logo.png"},
        {"missing package", "list " + quoted(dir.file("none.dpk"))},
        {"not a package", "list " + quoted(dir.file("junk.dpk"))},
        {"extract from a non-package", "extract " + quoted(dir.file("junk.dpk")) + " a"},
        {"no subcommand", ""},
        {"unknown subcommand", "frobnicate"},
        {"pack without files", "pack " + quoted(dir.file("p.dpk"))},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_NE(run_command(tool(c.args), &output, true), 0) << c.what;
        EXPECT_FALSE(output.empty()) << c.what;
    }
    // A rejected pack with no files must not create its output either.
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.dpk")));
}

TEST_F(PackTool, ListFlagsRecordsOutsideTheFile) {
    ASSERT_EQ(pack(), 0);
    std::string bytes = read_file(package());
    // ship.mdl is the last sample, so only its end now lies past the file's end.
    bytes.resize(bytes.size() - 10);  // the last entry now runs past the end
    write_file(package(), bytes);
    std::string output;
    EXPECT_NE(run_command(tool("list " + quoted(package())), &output, true), 0);
    EXPECT_NE(output.find("outside the file"), std::string::npos) << output;
    EXPECT_NE(run_command(tool("extract " + quoted(package()) + " ship.mdl"), nullptr, true), 0);
    // Damage is judged per entry: logo.png lies wholly inside the file and still extracts.
    EXPECT_EQ(run_command(tool("extract " + quoted(package()) + " logo.png"), nullptr, true), 0);
}

TEST(TavtoolList, SeesTheDirectoryAsThePlayerDoes) {
    // An empty entry (end = start - 1) and a record cut short by the end of the file.
    TempDir dir;
    // The package is built by hand: the header, then two records with no terminating record. The
    // "data" record covers bytes 0 to 2, the magic itself.
    std::vector<uint8_t> bytes(PACKAGE_MAGIC, PACKAGE_MAGIC + PACKAGE_HEADER_SIZE);
    for (const std::vector<uint8_t>& record :
         {test_package_record("empty", 60, 59), test_package_record("data", 0, 2)}) {
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    // The file is now 3 + 80 + 20 = 103 bytes. The third record has only 20 of its 40 bytes, so
    // the directory ends early.
    bytes.resize(bytes.size() + 20, 'z');   // a third record's name, cut short
    const std::filesystem::path path = dir.file("cut.dpk");
    write_file(path, std::string(bytes.begin(), bytes.end()));
    FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    const auto empty = package_read_entry(stream, "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    std::fclose(stream);

    std::string output;
    EXPECT_NE(run_command(tool("list " + quoted(path)), &output, true), 0);   // the directory is cut short
    EXPECT_NE(output.find("cut short"), std::string::npos) << output;
    // The empty entry (start 60, end 59) lies inside the 103 bytes and must not be reported as
    // outside the file.
    EXPECT_EQ(output.find("outside the file"), std::string::npos) << output;
    const std::filesystem::path out = dir.file("empty.out");
    EXPECT_EQ(run_command(tool("extract " + quoted(path) + " empty " + quoted(out)), nullptr, true), 0);
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
    std::string data;
    EXPECT_EQ(run_command(tool("extract " + quoted(path) + " data"), &data, false), 0);
    EXPECT_EQ(data, "DP\x01");
}

TEST(TavtoolPack, AnInterruptedPackLeavesNoFile) {
    // SIGTERM at every moment of a pack of a large entry: afterwards either
    // no package or the whole one, and never a temporary file beside it.
    TempDir dir;
    // 48 MiB, large enough that a pack takes long enough to be killed partway through.
    write_file(dir.file("big.bin"), binary_blob(48u << 20, 3));
    const std::filesystem::path reference = dir.file("reference.dpk");
    std::string output;
    ASSERT_EQ(run_command(tool("pack " + quoted(reference) + " " + quoted(dir.file("big.bin"))), &output, true), 0)
        << output;
    const std::string whole = read_file(reference);
    int interrupted = 0;
    // Sixteen runs, with kills sent from 0 to 600 ms after the pack starts.
    for (int delay_ms = 0; delay_ms <= 600; delay_ms += 40) {
        const std::filesystem::path out = dir.file("out.dpk");
        std::filesystem::remove(out);
        // The tool runs in the background, is sent SIGTERM after the delay, and the script prints
        // its exit status; "0" means it finished before the kill.
        const std::string script = tool("pack " + quoted(out) + " " + quoted(dir.file("big.bin"))) +
                                   " >/dev/null 2>&1 &\npid=$!\nsleep " + std::to_string(delay_ms / 1000.0) +
                                   "\nkill -TERM $pid 2>/dev/null\nwait $pid\necho $?\n";
        run_command(script, &output);
        if (output != "0\n") ++interrupted;
        if (std::filesystem::exists(out)) {
            // A package that survived must be byte for byte the reference.
            EXPECT_TRUE(read_file(out) == whole) << delay_ms;
        }
        // Only the input, the reference and the output may exist; any other name is a leftover
        // temporary file.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "big.bin" || name == "reference.dpk" || name == "out.dpk") << name << " " << delay_ms;
        }
    }
    // If no run was cut short, the loop checked only finished packs.
    EXPECT_GT(interrupted, 0);   // some kill came while the pack was running
}

TEST(Tavtool, EverySubcommandHasHelp) {
    for (const char* command : {"pack", "list", "extract"}) {
        std::string output;
        // Help must exit with status 0 and name its subcommand.
        EXPECT_EQ(run_command(tool(std::string(command) + " --help"), &output, true), 0) << command;
        EXPECT_NE(output.find(command), std::string::npos) << output;
    }
}
