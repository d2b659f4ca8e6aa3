// `tavtool renumber`: a file rewritten with the element moved and every
// handle in step; a deletion that leaves handles naming the record refused
// (each listed, the file untouched) unless --force; --dry-run writing
// nothing; a kind or element that is wrong refused with the reason.
// Depends on: the tavtool binary, tests/support (temp_dir).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Records are numbered from 1 in document order, so a is Variable 1 and b is Variable 2. The
// Genmesh's <p> texts are handles to those Variables, which is why each test's expected output
// changes them along with the moved, inserted or deleted record.
const std::string DOCUMENT =
    "<Demo enable_texture_combiners=\"1\" title=\"t\">\n"
    "<Data>\n"
    "  <Variable name=\"a\"/>\n"
    "  <Variable name=\"b\"/>\n"
    "  <Genmesh name=\"g\" type=\"0\"><p>2</p><p>1</p></Genmesh>\n"
    "</Data>\n"
    "</Demo>\n";

// Reads the bytes unchanged, so the tool's line endings are compared exactly. A file that cannot
// be opened yields an empty string, which then fails the comparison instead of throwing.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tool's exit status and everything it printed, kept together so each expectation can show the
// output when it fails.
struct Renumbered {
    int status;
    std::string said;
};

Renumbered renumber(const fs::path& file, const std::string& args) {
    Renumbered run{};
    // The path is single-quoted for the shell, but args is appended as given, so callers quote
    // their own values such as --element.
    run.status = run_command(std::string(TAV_TAVTOOL_PATH) + " renumber '" + file.string() + "' " + args, &run.said, true);
    return run;
}

// DOCUMENT written as demo.xml in the folder.
fs::path written(const TempDir& dir) {
    const fs::path file = dir.file("demo.xml");
    // The temporary stream is closed at the end of this statement, so the whole document is on
    // disk before the path is returned.
    std::ofstream(file, std::ios::binary) << DOCUMENT;
    return file;
}

TEST(RenumberTool, MovesAndRenumbersInPlace) {
    TempDir dir;
    const fs::path file = written(dir);
    // KIND:FROM:TO form. Swapping Variables 2 and 1 turns the handles 2,1 into 1,2, so both are
    // counted as renumbered.
    const Renumbered run = renumber(file, "--move Variable:2:1");
    EXPECT_EQ(run.status, 0) << run.said;
    EXPECT_EQ(run.said, file.string() + ": Variable 2 moved to 1; 2 handles renumbered\n");
    EXPECT_EQ(read_file(file),
              "<Demo enable_texture_combiners=\"1\" title=\"t\">\n<Data>\n  <Variable name=\"b\"/>\n  <Variable name=\"a\"/>\n"
              "  <Genmesh name=\"g\" type=\"0\"><p>1</p><p>2</p></Genmesh>\n</Data>\n</Demo>\n");
}

TEST(RenumberTool, InsertsTheElementGiven) {
    TempDir dir;
    const fs::path file = written(dir);
    // Inserting at 1 shifts a to 2 and b to 3, so the handles 2,1 become 3,2.
    const Renumbered run = renumber(file, "--insert Variable:1 --element '<Variable name=\"n\"/>'");
    EXPECT_EQ(run.status, 0) << run.said;
    EXPECT_EQ(read_file(file),
              "<Demo enable_texture_combiners=\"1\" title=\"t\">\n<Data>\n  <Variable name=\"n\"/>\n  <Variable name=\"a\"/>\n"
              "  <Variable name=\"b\"/>\n  <Genmesh name=\"g\" type=\"0\"><p>3</p><p>2</p></Genmesh>\n</Data>\n</Demo>\n");
}

TEST(RenumberTool, ADeletionLeavingHandlesNamingItNeedsForce) {
    TempDir dir;
    const fs::path file = written(dir);
    // Handle "1" names Variable 1, so the deletion is refused. 5:41 is that text's place in the
    // written file: its fifth line, column 41. The other handle's text sits at 5:33.
    const Renumbered refused = renumber(file, "--delete Variable:1");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.said.find(file.string() + ":5:41: Variable 1 names the record to delete"), std::string::npos)
        << refused.said;
    EXPECT_NE(refused.said.find("1 handle names Variable 1: nothing written (--force sets them to 0)"), std::string::npos)
        << refused.said;
    EXPECT_EQ(read_file(file), DOCUMENT);

    // --force makes the deletion go ahead, but --dry-run only reports the change, here b at 5:33
    // moving from 2 to 1, and the file stays byte-identical.
    const Renumbered dry = renumber(file, "--delete Variable:1 --force --dry-run");
    EXPECT_EQ(dry.status, 0) << dry.said;
    EXPECT_NE(dry.said.find(file.string() + ":5:33: Variable 2 becomes 1"), std::string::npos) << dry.said;
    EXPECT_NE(dry.said.find("(dry run: nothing written)"), std::string::npos) << dry.said;
    EXPECT_EQ(read_file(file), DOCUMENT);

    // b becomes Variable 1, so handle 2 becomes 1, and the handle that named the deleted record is
    // set to 0.
    const Renumbered forced = renumber(file, "--delete Variable:1 --force");
    EXPECT_EQ(forced.status, 0) << forced.said;
    EXPECT_EQ(forced.said, file.string() + ": Variable 1 deleted; 1 handle renumbered, 1 set to 0\n");
    EXPECT_EQ(read_file(file), "<Demo enable_texture_combiners=\"1\" title=\"t\">\n<Data>\n  <Variable name=\"b\"/>\n"
                               "  <Genmesh name=\"g\" type=\"0\"><p>1</p><p>0</p></Genmesh>\n</Data>\n</Demo>\n");
}

TEST(RenumberTool, RefusesWhatItCannotDo) {
    TempDir dir;
    const fs::path file = written(dir);
    // Each bad argument set must exit 1, print its reason, and leave the file untouched.
    const struct {
        const char* args;
        const char* said;
    } cases[] = {
        {"--move Variabel:1:2", "'Variabel' is no kind of record; did you mean 'Variable'?"},
        {"--move Variable:1", "--move takes KIND:FROM:TO"},
        {"--delete Variable:x", "'x' is not a record's number"},
        {"--delete Variable:3", "there is no Variable 3: the document has 2"},
        {"--insert Variable:1", "--insert needs --element"},
        {"--insert Variable:1 --element '<Light/>'", "the new element is 'Light', not a Variable"},
        {"--delete Variable:1 --move Variable:1:2", "give one of --insert, --delete and --move"},
        {"", "give one of --insert, --delete and --move"},
    };
    // Every case runs on the same file, so a case that wrote to it would also change what the
    // later cases start from. The per-case check catches that.
    for (const auto& c : cases) {
        const Renumbered run = renumber(file, c.args);
        EXPECT_EQ(run.status, 1) << c.args << "\n" << run.said;
        EXPECT_NE(run.said.find(c.said), std::string::npos) << c.args << "\n" << run.said;
        EXPECT_EQ(read_file(file), DOCUMENT) << c.args;
    }
}

}  // namespace
