// `tavtool lsp` with a real editor: Neovim's built-in client, headless
// (tests/tools/lsp_neovim.lua), on a copy of the sample folder: diagnostics
// on a typo, completion, hover, definition and a renumbering code action,
// whose result must be what `tavtool renumber` makes of the same move.
// Depends on: nvim (Debian's neovim, installed by scripts/setup), the tavtool
// binary, content/, tests/support (temp_dir).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "packed_demo.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LspNeovim, DiagnosticsCompletionHoverDefinitionAndRenumbering) {
    TempDir dir;
    const fs::path folder = dir.file("sample");
    fs::copy(fs::path(TAV_SOURCE_DIR) / "content", folder);
    const fs::path demo = folder / "demo.xml";
    const fs::path result = dir.file("edited.xml");
    const std::string script = std::string(TAV_SOURCE_DIR) + "/tests/tools/lsp_neovim.lua";
    std::string said;
    const int status = run_command("cd " + quoted(dir.path) + " && HOME=" + quoted(dir.path) +
                                       " TAVTOOL=" + quoted(TAV_TAVTOOL_PATH) + " DEMO_FILE=" + quoted(demo) +
                                       " RESULT_FILE=" + quoted(result) +
                                       " timeout 120 nvim --headless --clean -n -c " + "'luafile " + script + "'",
                                   &said, true);
    ASSERT_EQ(status, 0) << said;

    // The same move by the command line, on the file as it was.
    const fs::path expected = dir.file("expected.xml");
    fs::copy_file(demo, expected);
    std::string renumbered;
    ASSERT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " renumber " + quoted(expected) + " --move Variable:1:2",
                          &renumbered, true),
              0)
        << renumbered;
    // Neovim writes the buffer's lines, each ending in a line break.
    EXPECT_EQ(read_file(result), read_file(expected));
}

}  // namespace
