// End-to-end runs of the tavdemo program on the test display: the log of a run
// without a package, and a run with a minimal package that plays until Escape
// is held (driven with xdotool).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "display_lock.h"
#include "gl_context.h"
#include "platform/video.h"
#include "platform/settings.h"
#include "package_builder.h"
#include "temp_dir.h"

namespace {

constexpr uint8_t UNTOUCHED_LAUNCHER_FLAGS =
    PLAYER_SHADERS | PLAYER_FULLSCREEN | PLAYER_ANTIALIAS | PLAYER_MUSIC | PLAYER_VBO;
constexpr const char* AA_FALLBACK = "Failed to create opengl context, trying without antialiasing.";
constexpr int RUN_TIMEOUT_S = 20;

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The capability report the player must print on this display, computed from
// the test's own context on the same driver.
std::vector<std::string> expected_report() {
    EXPECT_TRUE(test_gl_context());
    const ProbedFacts facts = probe_current_context();
    return capability_report(&facts, UNTOUCHED_LAUNCHER_FLAGS).lines;
}

// Checks the start of a run's log up to and including the capability report;
// returns the index of the first line after it.
size_t expect_start_of_log(const std::vector<std::string>& lines) {
    const std::vector<std::string> report = expected_report();
    size_t at = 0;
    auto next = [&]() -> std::string { return at < lines.size() ? lines[at++] : "<missing>"; };
    EXPECT_EQ(next(), "Tavilon Engine v1.6");
    EXPECT_EQ(next(), "Starting demo!");
    // A display that refuses multisampling adds the fallback pair; nothing else may appear.
    if (at < lines.size() && lines[at] == AA_FALLBACK) {
        ++at;
        EXPECT_EQ(next(), "Success! :)");
    }
    for (const std::string& want : report) EXPECT_EQ(next(), want);
    return at;
}

// A package with one compressed entry "demo.xmlz" holding the given document.
std::string make_package(const std::string& document) {
    const std::vector<uint8_t> bytes = test_document_package(document);
    return std::string(bytes.begin(), bytes.end());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Tavdemo, EmptyFolderReportsNoPackage) {
    TempDir dir;
    DisplayLock lock;   // the full-screen window covers the whole display
    std::string output;
    const int status = run_command("cd '" + dir.path.string() + "' && timeout " +
                                       std::to_string(RUN_TIMEOUT_S) + " " TAV_TAVDEMO_PATH,
                                   &output);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = split_lines(output);
    size_t at = expect_start_of_log(lines);
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at], "Sux... no dpk file.");
    EXPECT_EQ(lines.size(), at + 1) << output;
}

// Starts the player in the background, waits for its window, holds Escape
// until it exits (bounded), and always lets go of the key and the process.
constexpr const char* DRIVE_SCRIPT = R"(
"$1" > out.txt &
pid=$!
i=0
until xdotool search --name "Tavilon Engine v1.6" >/dev/null 2>&1; do
  i=$((i+1)); [ $i -gt 200 ] && break; sleep 0.05
done
sleep 0.2
xdotool keydown Escape
i=0
while kill -0 $pid 2>/dev/null; do
  i=$((i+1)); [ $i -gt 300 ] && break; sleep 0.05
done
xdotool keyup Escape
if kill -0 $pid 2>/dev/null; then kill -9 $pid; wait $pid; echo "still running"; exit 99; fi
wait $pid
echo "status $?"
)";

TEST(Tavdemo, PackagePlaysUntilEscapeHeld) {
    TempDir dir;
    DisplayLock lock;   // full-screen window and a held key
    write_file(dir.file("e2e.dpk"),
               make_package("<demo enable_texture_combiners=\"1\" title=\"e2e\">"
                            "<Things><Nothing/><Scene name=\"empty\"/>"
                            // One minute of an empty scene: playback lasts until Escape.
                            "<Track1><c id=\"1\" space_before=\"0\" length=\"6000\" offset=\"0\" type=\"0\""
                            " clearcolor=\"0\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">"
                            "<v type=\"static\" value=\"0\"/><v type=\"static\" value=\"0\"/>"
                            "<v type=\"static\" value=\"5\"/><v type=\"static\" value=\"0\"/>"
                            "<v type=\"static\" value=\"0\"/><v type=\"static\" value=\"0\"/>"
                            "<v type=\"static\" value=\"60\"/><v type=\"static\" value=\"100\"/>"
                            "<v type=\"static\" value=\"1.77\"/></c></Track1>"
                            "</Things></demo>"));
    write_file(dir.file("drive.sh"), DRIVE_SCRIPT);
    std::string driver;
    const int script_status =
        run_command("cd '" + dir.path.string() + "' && sh drive.sh " TAV_TAVDEMO_PATH, &driver);
    EXPECT_EQ(script_status, 0);
    EXPECT_EQ(driver, "status 0\n");

    const std::string output = read_file(dir.file("out.txt"));
    const std::vector<std::string> lines = split_lines(output);
    size_t at = expect_start_of_log(lines);
    ASSERT_EQ(lines.size(), at + 2) << output;
    EXPECT_EQ(lines[at], "Found e2e.dpk.");
    EXPECT_TRUE(std::regex_match(lines[at + 1],
                                 std::regex(R"(Average frame rate was [0-9]+\.[0-9][0-9] fps\.)")))
        << lines[at + 1];
}

}  // namespace
