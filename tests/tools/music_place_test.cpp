// Where the music is found: the player's lookup (platform/music_file), the
// checker, the preview and capture settle on the same file, or on none, for
// every layout of a package's folder: the file beside the package, in
// music/, in both, in neither, a folder beside, and a file beside that
// cannot be opened. The player tries music/ only when nothing beside can be
// opened; a folder beside ends the search. A content folder (check, preview)
// is looked in as a package's folder is.
// Depends on the player's music lookup and package folder rule, the checker
// (check_music), the preview's window-free part (music_choose), capture's
// sound track (music_source_open), core/files and tests/support (temp_dir,
// music_fixture).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "capture/capture_media.h"
#include "checker/check.h"
#include "core/files.h"
#include "demo/demo.h"
#include "music_fixture.h"
#include "platform/music_file.h"
#include "preview/preview_state.h"
#include "storage/package.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* NAME = "tune.ogg";

enum class Beside { none, file, folder, link_loop, mode_000 };

struct Case {
    const char* what;
    Beside beside;
    bool in_music;           // music/tune.ogg exists
    const char* expected;    // the file played, from the package's folder; "" for none
};

// A file beside the package that cannot be opened by anyone, root included:
// a link to itself (open fails with ELOOP). Root opens a mode-000 file, so
// that layout is a separate row whose answer depends on who runs the test.
const Case CASES[] = {
    {"beside", Beside::file, false, "tune.ogg"},
    {"in music/", Beside::none, true, "music/tune.ogg"},
    {"both: beside wins", Beside::file, true, "tune.ogg"},
    {"neither", Beside::none, false, ""},
    {"a folder beside ends the search", Beside::folder, true, ""},
    {"beside but cannot be opened: music/", Beside::link_loop, true, "music/tune.ogg"},
    {"beside but cannot be opened, no music/", Beside::link_loop, false, ""},
    {"beside with mode 000", Beside::mode_000, true, nullptr},   // nullptr: beside when readable, else music/
};

class MusicPlace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        music_dir = new TempDir;
        ASSERT_TRUE(make_test_music(music_dir->file(NAME), 0.2));
    }
    static void TearDownTestSuite() {
        delete music_dir;
        music_dir = nullptr;
    }

    // The folder of the case, with the package "show.dpk" in it.
    void lay_out(const Case& c, const fs::path& folder) {
        fs::create_directories(folder);
        std::FILE* package = std::fopen((folder / "show.dpk").c_str(), "wb");
        ASSERT_TRUE(package);
        std::fclose(package);
        const fs::path beside = folder / NAME;
        switch (c.beside) {
        case Beside::none: break;
        case Beside::file: fs::copy_file(music_dir->file(NAME), beside); break;
        case Beside::folder: fs::create_directory(beside); break;
        case Beside::link_loop: fs::create_symlink(NAME, beside); break;
        case Beside::mode_000:
            fs::copy_file(music_dir->file(NAME), beside);
            fs::permissions(beside, fs::perms::none);
            break;
        }
        if (c.in_music) {
            fs::create_directory(folder / "music");
            fs::copy_file(music_dir->file(NAME), folder / "music" / NAME);
        }
    }

    static TempDir* music_dir;
};

TempDir* MusicPlace::music_dir = nullptr;

// The player's pick from `folder` (as music_file_open takes it).
std::string player_pick(const std::string& folder) {
    FILE* file = nullptr;
    std::string path;
    const MusicFileResult result = music_file_open(folder.c_str(), NAME, &file, &path);
    if (file) std::fclose(file);
    return result == MusicFileResult::opened ? path : "";
}

CheckMusic check_pick(const std::string& folder, bool sources) {
    CheckDocumentResult named{};
    named.music_named = true;
    named.music_file = NAME;
    named.music_line = named.music_column = 1;
    return check_music(named, folder, sources);
}

std::string capture_pick(const fs::path& package) {
    Demo* demo = demo_create();
    std::memcpy(demo->music_file, NAME, std::strlen(NAME));
    MusicSource source = music_source_open(demo, package);
    const std::string path = source.decoder ? source.path : "";
    EXPECT_EQ(source.decoder != nullptr, !source.path.empty()) << source.note;
    music_source_close(&source);
    demo_unload(nullptr, demo, nullptr);
    return path;
}

TEST_F(MusicPlace, ThePlayerCheckPreviewAndCaptureFindTheSameFile) {
    TempDir dir;
    int n = 0;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir.path / std::to_string(n++);
        lay_out(c, folder);
        const std::string package = (folder / "show.dpk").string();
        const std::string from = package_folder(package.c_str());   // where the player looks
        ASSERT_EQ(music_folder_of(package, false), from);
        std::string expected = c.expected ? c.expected : "";
        if (!c.expected) expected = access((folder / NAME).c_str(), R_OK) == 0 ? NAME : std::string("music/") + NAME;
        if (!expected.empty()) expected = from + expected;

        EXPECT_EQ(player_pick(from), expected);
        const CheckMusic checked = check_pick(from, false);
        EXPECT_EQ(checked.path, expected);
        EXPECT_EQ(music_choose(package, false, NAME).path, expected);
        EXPECT_EQ(capture_pick(package), expected);

        // What check says follows from the file it found: nothing against a
        // good file, an error for a folder, a warning when there is none.
        const bool warned = !checked.diagnostics.empty() && !checked.diagnostics[0].error;
        const bool failed = !checked.diagnostics.empty() && checked.diagnostics[0].error;
        EXPECT_EQ(checked.diagnostics.size(), expected.empty() ? 1u : 0u);
        EXPECT_EQ(failed, c.beside == Beside::folder);
        EXPECT_EQ(warned, expected.empty() && c.beside != Beside::folder);

        // The same folder as a folder of sources (check, preview).
        const std::string sources = music_folder_of(folder.string(), true);
        EXPECT_EQ(sources, folder.string() + "/");
        const std::string from_sources = player_pick(sources);
        EXPECT_EQ(from_sources.empty(), expected.empty());
        EXPECT_EQ(check_pick(sources, true).path, from_sources);
        EXPECT_EQ(music_choose(folder.string(), true, NAME).path, from_sources);
    }
}

// The preview's notes say why there is no music, as the player's log does.
TEST_F(MusicPlace, ThePreviewSaysWhyThereIsNone) {
    TempDir dir;
    const Case none{"neither", Beside::none, false, ""};
    const Case folder{"folder", Beside::folder, false, ""};
    lay_out(none, dir.path / "a");
    lay_out(folder, dir.path / "b");
    EXPECT_EQ(music_choose((dir.path / "a" / "show.dpk").string(), false, NAME).note,
              "no music: tune.ogg is not beside the package nor in music/");
    EXPECT_EQ(music_choose((dir.path / "b" / "show.dpk").string(), false, NAME).note,
              "no music: tune.ogg is not a regular file");
    EXPECT_EQ(music_choose((dir.path / "a" / "show.dpk").string(), false, "../tune.ogg").note,
              "no music: ../tune.ogg is outside the demo's folder");
    EXPECT_EQ(music_choose((dir.path / "a" / "show.dpk").string(), false, "").note, "no music: the document names none");
}

}  // namespace
