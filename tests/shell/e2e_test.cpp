// End-to-end runs of the tavdemo program on the test display: the log of a run
// without a package, a run with a minimal package that plays until Escape is
// held (both unattended, TAVDEMO_AUTOSTART=1), a package whose document names
// music, played through SDL's disk audio driver and compared with the decoded
// file, a package named on the command line (and things named that are not
// packages), and the launcher driven with real clicks (xdotool at points
// inside its window).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "private_display.h"
#include "gl_context.h"
#include "music_fixture.h"
#include "platform/video.h"
#include "platform/settings.h"
#include "package_builder.h"
#include "player_run.h"
#include "temp_dir.h"

namespace {

constexpr uint8_t UNTOUCHED_LAUNCHER_FLAGS =
    PLAYER_SHADERS | PLAYER_FULLSCREEN | PLAYER_ANTIALIAS | PLAYER_MUSIC | PLAYER_VBO;
constexpr const char* AA_FALLBACK = "Failed to create opengl context, trying without antialiasing.";
constexpr int RUN_TIMEOUT_S = 20;
constexpr const char* UNATTENDED = "TAVDEMO_AUTOSTART=1 ";

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The capability report the player must print on this display, computed from
// the test's own context on the same driver.
std::vector<std::string> expected_report(uint8_t flags) {
    EXPECT_TRUE(test_gl_context());
    const ProbedFacts facts = probe_current_context();
    return capability_report(&facts, flags).lines;
}

// Checks the start of a run's log up to and including the capability report;
// returns the index of the first line after it.
size_t expect_start_of_log(const std::vector<std::string>& lines,
                           uint8_t flags = UNTOUCHED_LAUNCHER_FLAGS) {
    const std::vector<std::string> report = expected_report(flags);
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

// A demo document whose first section holds `elements`, one empty scene and a
// track 1 clip showing it for `length` hundredths; `sections` follow.
std::string empty_scene_document(const std::string& elements, unsigned length, const std::string& sections) {
    return "<demo enable_texture_combiners=\"1\" title=\"e2e\"><Things>" + elements +
           "<Scene name=\"empty\"/>"
           "<Track1><c id=\"1\" space_before=\"0\" length=\"" + std::to_string(length) +
           "\" offset=\"0\" type=\"0\""
           " clearcolor=\"0\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">"
           "<v type=\"static\" value=\"0\"/><v type=\"static\" value=\"0\"/>"
           "<v type=\"static\" value=\"5\"/><v type=\"static\" value=\"0\"/>"
           "<v type=\"static\" value=\"0\"/><v type=\"static\" value=\"0\"/>"
           "<v type=\"static\" value=\"60\"/><v type=\"static\" value=\"100\"/>"
           "<v type=\"static\" value=\"1.77\"/></c></Track1></Things>" + sections + "</demo>";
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
    PrivateDisplay display;   // the full-screen window covers the whole display
    std::string output;
    const int status = run_command("cd '" + dir.path.string() + "' && " + UNATTENDED + "timeout " +
                                       std::to_string(RUN_TIMEOUT_S) + " " TAV_TAVDEMO_PATH,
                                   &output);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = split_lines(output);
    size_t at = expect_start_of_log(lines);
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at], "Sux... no dpk file.");
    EXPECT_EQ(lines.size(), at + 1) << output;
}

// Without a display the player must not wait on a window nobody sees (SDL
// falls back to its offscreen driver): it says so and ends at once with status
// 1, whether the launcher is left to the user or started unattended, and with
// a package in its folder. A driver the user names is taken as asked for.
TEST(Tavdemo, NoDisplayEndsAtOnceWithAMessage) {
    TempDir dir;
    write_file(dir.file("e2e.dpk"), make_package(empty_scene_document("<Nothing/>", 6000, "")));
    // A display number nobody serves: no socket and no lock file for it.
    int unused = 90;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(unused) + "-lock")) {
        ++unused;
    }
    const std::string none = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
    const std::string dead = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:" + std::to_string(unused) + " ";
    const struct {
        const char* name;
        std::string environment;
    } cases[] = {
        {"no DISPLAY, launcher", none},
        {"no DISPLAY, unattended", none + UNATTENDED},
        {"dead DISPLAY, launcher", dead},
        {"dead DISPLAY, unattended", dead + UNATTENDED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        const int status = run_command("cd '" + dir.path.string() + "' && " + c.environment + "timeout " +
                                           std::to_string(RUN_TIMEOUT_S) + " " TAV_TAVDEMO_PATH,
                                       &output);
        EXPECT_EQ(status, 1) << output;   // 124 would be the old wait for ever
        EXPECT_EQ(split_lines(output), (std::vector<std::string>{"Tavilon Engine v1.6", NO_DISPLAY_TEXT}));
    }

    // Asked for by name, the offscreen driver is used (here: no package, the usual line).
    TempDir empty;
    std::string output;
    const int status = run_command("cd '" + empty.path.string() + "' && " + none +
                                       "SDL_VIDEODRIVER=offscreen " + UNATTENDED + "timeout " +
                                       std::to_string(RUN_TIMEOUT_S) + " " TAV_TAVDEMO_PATH,
                                   &output);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = split_lines(output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Sux... no dpk file.") << output;
}

// The start of every driving script: start_player [VAR=VALUE...] PLAYER runs
// the player in the background into out.txt and err.txt, and waits for its
// first window ($pid, $wid). When the X server briefly refuses a connection
// (seen on a heavily loaded machine), SDL would fall back to its invisible
// offscreen driver, so X11 is insisted on, and a player that could not open
// its window is started once more.
constexpr const char* START_PLAYER = R"(
start_player() {
  for attempt in 1 2; do
    env SDL_VIDEODRIVER=x11 "$@" > out.txt 2> err.txt &
    pid=$!
    i=0
    wid=""
    until wid=$(xdotool search --onlyvisible --name "Tavilon Engine v1.6" 2>/dev/null | head -n 1) && [ -n "$wid" ]; do
      kill -0 $pid 2>/dev/null || break
      i=$((i+1)); [ $i -gt 400 ] && break; sleep 0.05
    done
    [ -n "$wid" ] && return 0
    kill -9 $pid 2>/dev/null; wait $pid
  done
  echo "no player window"; cat err.txt; exit 98
}
)";

// The end of every driving script: waits (bounded) for the player started as
// $pid to exit, lets go of Escape, kills a player that does not end, and
// reports the exit status. With $escape set, Escape is pressed again now and
// then: a press that came while no window had the keyboard focus (the
// launcher's window gone, the player's not yet focused) reaches nobody.
constexpr const char* AWAIT_EXIT = R"(
i=0
while kill -0 $pid 2>/dev/null; do
  i=$((i+1)); [ $i -gt 300 ] && break; sleep 0.05
  if [ -n "$escape" ] && [ $((i % 10)) -eq 0 ]; then xdotool keyup Escape keydown Escape; fi
done
xdotool keyup Escape
if kill -0 $pid 2>/dev/null; then kill -9 $pid; wait $pid; echo "still running"; exit 99; fi
wait $pid
echo "status $?"
)";

// Starts the player in the background, waits for its window, holds Escape
// until it exits (bounded), and always lets go of the key and the process.
constexpr const char* DRIVE_SCRIPT = R"(
start_player TAVDEMO_AUTOSTART=1 "$1"
sleep 0.2
escape=1
xdotool keydown Escape
)";

TEST(Tavdemo, PackagePlaysUntilEscapeHeld) {
    TempDir dir;
    PrivateDisplay display;   // full-screen window and a held key
    write_file(dir.file("e2e.dpk"),
               // One minute of an empty scene: playback lasts until Escape.
               make_package(empty_scene_document("<Nothing/>", 6000, "")));
    write_file(dir.file("drive.sh"), std::string(START_PLAYER) + DRIVE_SCRIPT + AWAIT_EXIT);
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
    EXPECT_TRUE(frame_rate_line(lines[at + 1])) << lines[at + 1];
}

// A frame of a heavy document (millions of draw calls asked for) must not
// keep the viewer from leaving: Escape ends the player within about a second.
TEST(Tavdemo, EscapeEndsAHeavyDemoAtOnce) {
    TempDir dir;
    PrivateDisplay display;
    const std::vector<uint8_t> bytes = test_package({
        {PACKAGE_DEMO_ENTRY, test_compress(test_bytes(test_heavy_document(16)))},
        {"quad.mdl", test_quad_model()},
    });
    write_file(dir.file("heavy.dpk"), std::string(bytes.begin(), bytes.end()));
    // Escape once the first frames are under way; the time from the first
    // press to the player's end, in milliseconds.
    const std::string script = std::string(START_PLAYER) + R"(
start_player TAVDEMO_AUTOSTART=1 "$1"
sleep 1
pressed=$(date +%s%N)
xdotool keydown Escape
i=0
while kill -0 $pid 2>/dev/null; do
  i=$((i+1)); [ $i -gt 600 ] && break; sleep 0.01
  # Again now and then: a press while the window lacks the focus reaches nobody.
  [ $((i % 20)) -eq 0 ] && xdotool keyup Escape keydown Escape
done
ended=$(date +%s%N)
xdotool keyup Escape
if kill -0 $pid 2>/dev/null; then kill -9 $pid; wait $pid; echo "still running"; exit 99; fi
wait $pid
echo "status $? after $(( (ended - pressed) / 1000000 )) ms"
)";
    write_file(dir.file("drive.sh"), script);
    std::string driver;
    run_command("cd '" + dir.path.string() + "' && sh drive.sh " TAV_TAVDEMO_PATH, &driver);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(driver, match, std::regex("status 0 after ([0-9]+) ms\n"))) << driver;
    EXPECT_LT(std::stoi(match[1]), 2500) << driver;
}

// A short demo with a short piece of music: the player starts it at offset 0,
// plays to the demo's end by itself and exits 0; the device played the file.
TEST(Tavdemo, PlaysTheDocumentsMusic) {
    TempDir dir;
    ASSERT_TRUE(make_test_music(dir.file("tune.ogg"), 0.6));
    PrivateDisplay display;
    write_file(dir.file("music.dpk"),
               // 1.5 s of an empty scene; the Music section must not stand first.
               make_package(empty_scene_document("", 150, "<Music file=\"tune.ogg\" offset=\"0\"/>")));
    std::string output;
    const int status = run_command("cd '" + dir.path.string() +
                                       "' && TAVDEMO_AUTOSTART=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=capture.raw"
                                       " timeout " + std::to_string(RUN_TIMEOUT_S) + " " TAV_TAVDEMO_PATH " 2>err.txt",
                                   &output);
    EXPECT_EQ(status, 0) << output;
    const std::string errors = read_file(dir.file("err.txt"));   // SDL warns about the disk driver there
    EXPECT_EQ(errors.find("Couldn't open audio"), std::string::npos) << errors;
    const std::vector<std::string> lines = split_lines(output);
    size_t at = expect_start_of_log(lines);
    ASSERT_EQ(lines.size(), at + 2) << output;
    EXPECT_EQ(lines[at], "Found music.dpk.");
    EXPECT_TRUE(capture_is_music(read_bytes(dir.file("capture.raw")), decode_music(dir.file("tune.ogg")), 8192));
}

// The music file is missing: the player says so, plays the demo silently to its
// end and exits 0.
TEST(Tavdemo, PlaysSilentlyWithoutItsMusicFile) {
    TempDir dir;
    PrivateDisplay display;
    write_file(dir.file("music.dpk"),
               make_package(empty_scene_document("", 100, "<Music file=\"gone.ogg\" offset=\"0\"/>")));
    std::string output;
    const int status = run_player_in(dir.path, RUN_TIMEOUT_S, &output);
    EXPECT_EQ(status, 0) << output;
    const std::vector<std::string> lines = split_lines(output);
    size_t at = expect_start_of_log(lines);
    ASSERT_EQ(lines.size(), at + 3) << output;
    EXPECT_EQ(lines[at], "Found music.dpk.");
    EXPECT_EQ(lines[at + 1], "Error: cannot open gone.ogg!");
    EXPECT_TRUE(frame_rate_line(lines[at + 2])) << lines[at + 2];
}

// A package cut short ends before its first frame: the rate is a number
// (0/0 was printed as "-nan"), and the player exits 0.
TEST(Tavdemo, DamagedPackageReportsARateOfNoFrames) {
    TempDir dir;
    PrivateDisplay display;
    const std::string whole = make_package(empty_scene_document("", 100, ""));
    write_file(dir.file("cut.dpk"), whole.substr(0, whole.size() / 2));
    std::string output;
    const int status = run_player_in(dir.path, RUN_TIMEOUT_S, &output);
    EXPECT_EQ(status, 0) << output;
    const std::vector<std::string> lines = split_lines(output);
    ASSERT_FALSE(lines.empty()) << output;
    EXPECT_TRUE(frame_rate_line(lines.back())) << output;
}

// ---- a package named on the command line (how a file manager opens one) ----

// The named package plays instead of the first package of the current folder,
// whatever its name, with "-forcepbo" before it; its music is found beside
// it, not in the current folder.
TEST(Tavdemo, NamedPackagePlaysWithTheMusicBesideIt) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("elsewhere"));
    ASSERT_TRUE(make_test_music(dir.file("elsewhere") / "tune.ogg", 0.6));
    PrivateDisplay display;
    write_file(dir.file("first.dpk"), make_package(empty_scene_document("<Nothing/>", 100, "")));
    write_file(dir.file("elsewhere") / "renamed",
               make_package(empty_scene_document("", 150, "<Music file=\"tune.ogg\" offset=\"0\"/>")));
    std::string output;
    const int status = run_command("cd '" + dir.path.string() +
                                       "' && TAVDEMO_AUTOSTART=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=capture.raw"
                                       " timeout " + std::to_string(RUN_TIMEOUT_S) + " " TAV_TAVDEMO_PATH
                                       " -forcepbo elsewhere/renamed 2>err.txt",
                                   &output);
    EXPECT_EQ(status, 0) << output;
    const std::vector<std::string> lines = split_lines(output);
    size_t at = expect_start_of_log(lines, UNTOUCHED_LAUNCHER_FLAGS | PLAYER_FORCE_PBO);
    ASSERT_EQ(lines.size(), at + 2) << output;
    EXPECT_EQ(lines[at], "Found elsewhere/renamed.");
    EXPECT_TRUE(frame_rate_line(lines[at + 1])) << lines[at + 1];
    EXPECT_TRUE(capture_is_music(read_bytes(dir.file("capture.raw")),
                                 decode_music(dir.file("elsewhere") / "tune.ogg"), 8192));
}

// Whatever is named that is not a package ends the run with the player's own
// message, at once and with status 0, even when the folder holds a package:
// a file of another kind (its name says dpk), an empty file, a folder, a FIFO
// (which must not block the player) and a path that does not exist.
TEST(Tavdemo, NamedNonPackageEndsWithCannotOpen) {
    TempDir dir;
    PrivateDisplay display;
    write_file(dir.file("real.dpk"), make_package(empty_scene_document("<Nothing/>", 100, "")));
    write_file(dir.file("notes.dpk"), "DP is not enough: this is a text file.\n");
    write_file(dir.file("empty.dpk"), "");
    std::filesystem::create_directory(dir.file("folder.dpk"));
    ASSERT_EQ(mkfifo(dir.file("pipe.dpk").c_str(), 0600), 0);
    for (const char* name : {"notes.dpk", "empty.dpk", "folder.dpk", "pipe.dpk", "gone.dpk"}) {
        std::string output;
        const int status = run_command("cd '" + dir.path.string() + "' && " + UNATTENDED + "timeout " +
                                           std::to_string(RUN_TIMEOUT_S) + " " TAV_TAVDEMO_PATH " " + name,
                                       &output);
        EXPECT_EQ(status, 0) << name << ": " << output;
        const std::vector<std::string> lines = split_lines(output);
        size_t at = expect_start_of_log(lines);
        ASSERT_EQ(lines.size(), at + 1) << name << ": " << output;
        EXPECT_EQ(lines[at], "Cannot open dpk file.") << name;
    }
}

// Arguments that begin with '-' name no package: with only the switch, the
// player looks in the current folder as it always has.
TEST(Tavdemo, SwitchAloneKeepsTheFolderLookup) {
    TempDir dir;
    PrivateDisplay display;
    write_file(dir.file("e2e.dpk"), make_package(empty_scene_document("<Nothing/>", 100, "")));
    std::string output;
    const int status = run_command("cd '" + dir.path.string() + "' && " + UNATTENDED + "timeout " +
                                       std::to_string(RUN_TIMEOUT_S) + " " TAV_TAVDEMO_PATH " -forcepbo -x",
                                   &output);
    EXPECT_EQ(status, 0) << output;
    const std::vector<std::string> lines = split_lines(output);
    size_t at = expect_start_of_log(lines, UNTOUCHED_LAUNCHER_FLAGS | PLAYER_FORCE_PBO);
    ASSERT_EQ(lines.size(), at + 2) << output;
    EXPECT_EQ(lines[at], "Found e2e.dpk.");
}

// ---- the launcher with real clicks -----------------------------------------

// Starts the player attended, clicks at launcher-window points ("x,y"
// arguments) or holds Escape there (mode "escape"), and always lets go of the
// key and the process. Mode "size" reports the player window's size after the
// clicks, then holds Escape to end playback.
constexpr const char* LAUNCHER_SCRIPT = R"(
tavdemo="$1"; mode="$2"; shift 2
start_player "$tavdemo"
# Let the new window settle before pressing: SDL drops a press that it handles
# within 10 ms of the window's focus-in, which can arrive late.
xdotool mousemove --window "$wid" 1 1
sleep 0.3
if [ "$mode" = escape ]; then
  escape=1
  xdotool keydown Escape
else
  for p in "$@"; do
    xdotool mousemove --window "$wid" "${p%,*}" "${p#*,}"
    sleep 0.1
    # Held over many 30 ms launcher passes, so that the press is seen as held
    # even when the player is slow to run (a busy machine).
    xdotool mousedown 1; sleep 0.4; xdotool mouseup 1; sleep 0.2
  done
fi
if [ "$mode" = size ]; then
  size=""
  i=0
  until [ -n "$size" ]; do
    for w in $(xdotool search --onlyvisible --name "Tavilon Engine v1.6" 2>/dev/null); do
      g=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: //p')
      [ -n "$g" ] && [ "$g" != 460x384 ] && size="$g"
    done
    i=$((i+1)); [ $i -gt 200 ] && break; sleep 0.05
  done
  echo "window $size"
  escape=1
  xdotool keydown Escape
fi
)";

// Window-relative points on the launcher's controls.
constexpr const char* CLICK_START = "319,218";
constexpr const char* CLICK_TEXTURE_COMBINERS = "320,330";
constexpr const char* CLICK_VBO_SUPPORT = "290,113";
constexpr const char* CLICK_FULLSCREEN = "289,20";
constexpr const char* CLICK_640X480 = "88,48";

struct LauncherRun {
    std::string driver;   // the script's own report
    std::vector<std::string> log;
};

LauncherRun drive_launcher(const TempDir& dir, const std::string& mode, const std::string& clicks) {
    write_file(dir.file("launcher.sh"), std::string(START_PLAYER) + LAUNCHER_SCRIPT + AWAIT_EXIT);
    LauncherRun run;
    EXPECT_EQ(run_command("cd '" + dir.path.string() + "' && sh launcher.sh " TAV_TAVDEMO_PATH " " + mode + " " +
                              clicks,
                          &run.driver),
              0);
    run.log = split_lines(read_file(dir.file("out.txt")));
    return run;
}

TEST(LauncherClicks, TextureCombinersGiveTheFixedFunctionReport) {
    TempDir dir;
    PrivateDisplay display;
    const LauncherRun run =
        drive_launcher(dir, "clicks", std::string(CLICK_TEXTURE_COMBINERS) + " " + CLICK_START);
    EXPECT_EQ(run.driver, "status 0\n");
    const size_t at = expect_start_of_log(run.log, UNTOUCHED_LAUNCHER_FLAGS & ~PLAYER_SHADERS);
    ASSERT_GE(at, 2u);
    // The last line before the closing separator names the texture units.
    EXPECT_EQ(run.log[at - 2].rfind("Using ", 0), 0u) << run.log[at - 2];
    EXPECT_NE(run.log[at - 2], "Using GLSL shaders.");
    ASSERT_LT(at, run.log.size());
    EXPECT_EQ(run.log[at], "Sux... no dpk file.");
}

TEST(LauncherClicks, UncheckedVboSupportLeavesOutTheVboLine) {
    TempDir dir;
    PrivateDisplay display;
    const LauncherRun run = drive_launcher(dir, "clicks", std::string(CLICK_VBO_SUPPORT) + " " + CLICK_START);
    EXPECT_EQ(run.driver, "status 0\n");
    expect_start_of_log(run.log, UNTOUCHED_LAUNCHER_FLAGS & ~PLAYER_VBO);
    for (const std::string& line : run.log) EXPECT_EQ(line.find("VBO"), std::string::npos) << line;
}

TEST(LauncherClicks, WindowedSmallestSizeOpensThatWindow) {
    TempDir dir;
    PrivateDisplay display;
    write_file(dir.file("e2e.dpk"), make_package(empty_scene_document("<Nothing/>", 6000, "")));
    const LauncherRun run = drive_launcher(
        dir, "size", std::string(CLICK_640X480) + " " + CLICK_FULLSCREEN + " " + CLICK_START);
    EXPECT_EQ(run.driver, "window 640x480\nstatus 0\n");
    const size_t at = expect_start_of_log(run.log, UNTOUCHED_LAUNCHER_FLAGS & ~PLAYER_FULLSCREEN);
    ASSERT_LT(at, run.log.size());
    EXPECT_EQ(run.log[at], "Found e2e.dpk.");
}

TEST(LauncherClicks, EscapeAtTheLauncherEndsTheRunAfterTheTitle) {
    TempDir dir;
    PrivateDisplay display;
    const LauncherRun run = drive_launcher(dir, "escape", "");
    EXPECT_EQ(run.driver, "status 0\n");
    EXPECT_EQ(run.log, std::vector<std::string>{"Tavilon Engine v1.6"});
}

}  // namespace
