// Every subcommand that reads a package refuses a file that is not one and a
// package with a damaged entry, with a message naming the problem and a
// non-zero exit status; a sound package passes the same commands.
// Depends on: tests/support (package_builder, temp_dir), the tavtool binary.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package_builder.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Copies raw memory, so multi-byte fields land in the host's byte order.
void append(std::vector<uint8_t>* out, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// A model file: one triangle, no texture coordinates.
std::vector<uint8_t> triangle_model() {
    // The layout is a two-byte vertex count, one byte k, one unused byte, then 9 position floats,
    // 9 normal floats and 3 two-byte indices: 2 + 1 + 1 + 36 + 36 + 6 = 82 bytes.
    const uint16_t n = 3;
    const uint8_t k = 0, unused = 0;
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const uint16_t indices[] = {0, 1, 2};
    std::vector<uint8_t> file;
    append(&file, &n, 2);
    append(&file, &k, 1);
    append(&file, &unused, 1);
    append(&file, positions, sizeof positions);
    append(&file, normals, sizeof normals);
    append(&file, indices, sizeof indices);
    return file;
}

// The demo document names tri.mdl, which ties that entry to a model that commands reading the
// document must load.
const std::string DEMO = "<Demo enable_texture_combiners=\"1\" title=\"t\"><Data><Model filename=\"tri.mdl\"/>"
                         "</Data></Demo>";
const std::string LOADING = "<Loading enable_texture_combiners=\"1\" title=\"l\"><Data/></Loading>";

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

// The stored bytes of a compressed entry with its zlib stream broken in the middle.
std::vector<uint8_t> broken(std::vector<uint8_t> entry) {
    // XOR with 0x5A flips bits in every byte from the midpoint on. The first half, including the
    // start of the stream, stays intact, so the damage shows up only partway through
    // decompression.
    for (size_t i = entry.size() / 2; i < entry.size(); ++i) entry[i] ^= 0x5A;
    return entry;
}

// Each test gets its own temporary folder. out is a base name; the commands add -x, -t or -r so
// their outputs do not collide.
class NotAPackage : public ::testing::Test {
protected:
    TempDir dir;
    fs::path out = dir.file("out");

    // Writes a package built from the given entries into the test folder and returns its path.
    fs::path make(const std::string& name, const std::vector<TestEntry>& entries) {
        const fs::path path = dir.file(name);
        write_bytes(path, test_package(entries));
        return path;
    }

    // Every subcommand that reads a package, on `path`.
    std::vector<std::string> commands(const fs::path& path, const std::string& entry) {
        // Paths are single-quoted so the shell passes each one as a single argument.
        const std::string p = "'" + path.string() + "'";
        const std::string o = "'" + out.string() + "'";
        // Render is asked for frame time 0 at 32 by 32 pixels, the smallest work that still loads
        // everything.
        return {"list " + p,
                "extract " + p + " " + entry + " " + o + "-x",
                "inspect " + p,
                "textures " + p + " " + o + "-t",
                "shaders " + p,
                "render " + p + " --time 0 --size 32x32 --out " + o + "-r"};
    }
};

TEST_F(NotAPackage, EverySubcommandSaysWhatIsWrongAndFails) {
    const fs::path text = dir.file("notes.txt");
    std::ofstream(text) << "These are notes, not a package.\n";
    const fs::path empty = dir.file("empty.dpk");
    // Zero bytes and the two-byte "DP" are both too short to be packages and must be refused
    // without reading further.
    write_bytes(empty, {});
    const fs::path two_bytes = dir.file("short.dpk");
    write_bytes(two_bytes, {'D', 'P'});
    const std::vector<uint8_t> model = test_compress(triangle_model());
    const fs::path bad_document =
        make("bad_document.dpk", {{PACKAGE_LOADING_ENTRY, test_compress(test_bytes(LOADING))},
                                  {PACKAGE_DEMO_ENTRY, broken(test_compress(test_bytes(DEMO)))},
                                  {"tri.mdl", model}});
    const fs::path bad_model =
        make("bad_model.dpk", {{PACKAGE_LOADING_ENTRY, test_compress(test_bytes(LOADING))},
                               {PACKAGE_DEMO_ENTRY, test_compress(test_bytes(DEMO))},
                               {"tri.mdl", broken(model)}});
    std::vector<uint8_t> unfit = triangle_model();
    // Dropping 20 bytes turns 82 into 62 bytes. That removes the 6 index bytes and 14 normal
    // bytes, so the sizes no longer fit the vertex count.
    unfit.resize(unfit.size() - 20);   // the normals are cut short: no model file
    const fs::path unfit_model =
        make("unfit_model.dpk", {{PACKAGE_LOADING_ENTRY, test_compress(test_bytes(LOADING))},
                                 {PACKAGE_DEMO_ENTRY, test_compress(test_bytes(DEMO))},
                                 {"tri.mdl", test_compress(unfit)}});

    struct Case {
        fs::path file;
        std::string entry;      // what extract takes out
        std::string message;
    };
    // For plain text, the message must also name the file. The damaged cases must name the entry
    // and say what kind of damage it is.
    const Case cases[] = {
        {text, "demo.xmlz", text.string() + ": not a package"},
        {empty, "demo.xmlz", "not a package"},
        {two_bytes, "demo.xmlz", "not a package"},
        {bad_document, "demo.xmlz", "entry \"demo.xmlz\": damaged document"},
        {bad_model, "tri.mdl", "entry \"tri.mdl\": damaged model"},
        {unfit_model, "tri.mdl", "entry \"tri.mdl\": damaged model: its vertex counts"},
    };
    for (const Case& c : cases) {
        for (const std::string& command : commands(c.file, c.entry)) {
            // The subcommand name is the command's first word, and each message must start with
            // "tavtool <name>: ".
            const std::string name = command.substr(0, command.find(' '));
            std::string output;
            // The exit status must be exactly 1, not just non-zero.
            EXPECT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " " + command, &output, true), 1) << command;
            EXPECT_NE(output.find("tavtool " + name + ": "), std::string::npos) << command << "\n" << output;
            EXPECT_NE(output.find(c.message), std::string::npos) << command << "\n" << output;
        }
    }
    // Nothing was drawn or written for a file that is not a package.
    EXPECT_FALSE(fs::exists(dir.file("out-t")));
    // This is the file render would write for frame 0.
    EXPECT_FALSE(fs::exists(dir.file("out-r_000000.png")));
}

// other.mdl holds raw, uncompressed bytes and is named by no document. All six commands must still
// succeed, so only entries the document names are checked as models.
TEST_F(NotAPackage, ASoundPackagePassesTheSameCommands) {
    // A document naming no model leaves an entry named .mdl that is not one alone.
    const fs::path sound = make("sound.dpk", {{PACKAGE_LOADING_ENTRY, test_compress(test_bytes(LOADING))},
                                              {PACKAGE_DEMO_ENTRY, test_compress(test_bytes(DEMO))},
                                              {"tri.mdl", test_compress(triangle_model())},
                                              {"other.mdl", test_bytes("raw bytes, named by nothing")}});
    for (const std::string& command : commands(sound, "tri.mdl")) {
        std::string output;
        EXPECT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " " + command, &output, true), 0)
            << command << "\n" << output;
    }
}

TEST_F(NotAPackage, ExtractWritesTheStoredBytesOfADamagedEntryAndFails) {
    const std::vector<uint8_t> damaged = broken(test_compress(test_bytes(DEMO)));
    const fs::path package = make("p.dpk", {{PACKAGE_DEMO_ENTRY, damaged}, {"logo.png", test_bytes("png")}});
    std::string output;
    EXPECT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " extract '" + package.string() + "' demo.xmlz '" +
                              out.string() + "'",
                          &output, true),
              1);
    EXPECT_NE(output.find("damaged document"), std::string::npos) << output;
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, damaged);
    // Another entry of the same package comes out as usual.
    EXPECT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " extract '" + package.string() + "' logo.png '" +
                              out.string() + "'",
                          &output, true),
              0);
}

}  // namespace
