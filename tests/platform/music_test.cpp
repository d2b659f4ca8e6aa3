// Music streaming through the real SDL audio path with the disk driver, which
// writes what the device plays into a file: the played sound is the decoded
// file byte for byte after the leading silence, then silence; the "music/"
// folder; the names and files that must not play; stopping at any moment.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "music_fixture.h"
#include "platform/input.h"
#include "platform/music.h"
#include "platform/music_ring.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr double TEST_MUSIC_SECONDS = 0.6;
constexpr uint32_t FILL_TIMEOUT_MS = 5000;
constexpr uint32_t PLAY_MS = 1500;   // the music, the leading silence, device latency and a margin
constexpr auto PROMPT = std::chrono::seconds(2);

std::ptrdiff_t count_open_files() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// Each test runs in a fresh folder, as the player runs in the demo's folder,
// with SDL's disk driver capturing the device's output there.
class Music : public testing::Test {
protected:
    static void SetUpTestSuite() {
        assets = new TempDir;
        music = new fs::path(assets->file("tune.ogg"));
        made = make_test_music(*music, TEST_MUSIC_SECONDS);
    }
    static void TearDownTestSuite() {
        delete music;
        delete assets;
    }
    void SetUp() override {
        ASSERT_TRUE(made);
        previous = fs::current_path();
        fs::current_path(dir.path);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture_path().c_str(), 1);
    }
    void TearDown() override { fs::current_path(previous); }
    fs::path capture_path() const { return dir.file("capture.raw"); }

    // Starts the music, lets the buffer thread fill the ring before the device
    // runs (as the player's loading does), plays and stops; the device's output.
    std::vector<uint8_t> play(const char* name, size_t music_bytes, uint32_t from_ms = 0) {
        EXPECT_EQ(from_ms == 0 ? music_start(name) : music_start_at(name, from_ms), 0);
        for (uint32_t waited = 0; music_stats().queued_bytes <= MUSIC_START_WRITE + music_bytes; waited += 10) {
            if (waited > FILL_TIMEOUT_MS) {
                ADD_FAILURE() << "the ring did not fill: " << music_stats().queued_bytes;
                break;
            }
            SDL_Delay(10);
        }
        audio_unpause();
        SDL_Delay(PLAY_MS);
        const MusicStats stats = music_stats();
        music_stop();
        EXPECT_GT(stats.requests, 2u);
        return read_bytes(capture_path());
    }

    // Runs music_start expecting no music; returns what it logged.
    std::string refused(const char* name) {
        const auto open_files = count_open_files();
        testing::internal::CaptureStdout();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(music_start(name), 1) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, PROMPT) << name;
        fflush(stdout);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << name;   // no device left open
        EXPECT_FALSE(fs::exists(capture_path())) << name;
        EXPECT_EQ(count_open_files(), open_files) << name << ": a file was left open";
        return log;
    }

    static TempDir* assets;
    static fs::path* music;
    static bool made;
    TempDir dir;
    fs::path previous;
};

TempDir* Music::assets = nullptr;
fs::path* Music::music = nullptr;
bool Music::made = false;

// Where the file lies and what state it is in; each plays as its decoded
// sound after the leading silence and is followed by silence.
TEST_F(Music, PlaysTheDecodedFileThenSilence) {
    struct Case {
        const char* label;
        const char* place;   // where the file is put, relative to the demo's folder
        bool damaged;        // pages in the middle overwritten
    };
    const Case cases[] = {
        {"beside the package", "tune.ogg", false},
        {"only under music/", "music/tune.ogg", false},
        {"damaged in the middle", "tune.ogg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir.file("music"));
        fs::remove(dir.file("tune.ogg"));
        fs::remove(capture_path());
        fs::create_directories(dir.file(c.place).parent_path());
        fs::copy_file(*music, dir.file(c.place));
        if (c.damaged) {
            std::fstream file(dir.file(c.place), std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(fs::file_size(*music) / 2));
            const std::string junk(3000, '\x5a');
            file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        const std::vector<uint8_t> reference = decode_music(dir.file(c.place));
        if (!c.damaged) {
            EXPECT_EQ(reference, decode_music(*music));
        }
        EXPECT_TRUE(capture_is_music(play("tune.ogg", reference.size()), reference, MUSIC_START_WRITE));
    }
}

// A run that starts part-way into the demo (a shared link's start time)
// plays the file from that sample on; a start past the end plays silence.
TEST_F(Music, StartsPartWayIn) {
    constexpr uint32_t FROM_MS = 250;
    constexpr uint32_t FROM_SAMPLE = 44100 * FROM_MS / 1000;   // the test music's rate, 44.1 kHz
    constexpr size_t FRAME_BYTES = 4;                     // 16-bit stereo
    constexpr uint32_t PAST_THE_END_MS = 60000;           // the test music is 0.6 s long
    fs::copy_file(*music, dir.file("tune.ogg"));
    const std::vector<uint8_t> whole = decode_music(dir.file("tune.ogg"));
    const std::vector<uint8_t> rest = decode_music(dir.file("tune.ogg"), FROM_SAMPLE);
    // The decoder's seek lands on that sample: what is left is the rest of the file.
    EXPECT_EQ(rest.size(), whole.size() - FROM_SAMPLE * FRAME_BYTES);
    EXPECT_TRUE(capture_is_music(play("tune.ogg", rest.size(), FROM_MS), rest, MUSIC_START_WRITE));

    fs::remove(capture_path());
    ASSERT_EQ(music_start_at("tune.ogg", PAST_THE_END_MS), 0);
    audio_unpause();
    SDL_Delay(PLAY_MS / 2);
    music_stop();
    const std::vector<uint8_t> past_end = read_bytes(capture_path());
    EXPECT_FALSE(past_end.empty());
    EXPECT_TRUE(std::all_of(past_end.begin(), past_end.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Music, NoNameStartsNothingAndSaysNothing) {
    EXPECT_EQ(refused(""), "");
}

TEST_F(Music, MissingFileIsLogged) {
    EXPECT_EQ(refused("absent.ogg"), "Error: cannot open absent.ogg!\n");
}

// Names from a downloaded document that must not be opened: a FIFO would
// block the start, and no name may reach outside the demo's folder.
TEST_F(Music, NamesOutsideTheFolderOrNotFilesAreRefused) {
    ASSERT_EQ(mkfifo(dir.file("pipe.ogg").c_str(), 0600), 0);
    fs::create_directories(dir.file("sub"));
    fs::copy_file(*music, dir.file("sub/tune.ogg"));
    const std::string absolute = music->string();
    ASSERT_LT(absolute.size(), 32u);
    struct Case {
        std::string name, log;
    };
    const Case cases[] = {
        {"pipe.ogg", "Error: music file pipe.ogg is not a regular file!\n"},
        {"sub", "Error: music file sub is not a regular file!\n"},
        {absolute, "Error: music file " + absolute + " is outside the demo's folder!\n"},
        {"../tune.ogg", "Error: music file ../tune.ogg is outside the demo's folder!\n"},
        {"sub/../sub/tune.ogg", "Error: music file sub/../sub/tune.ogg is outside the demo's folder!\n"},
        {"..", "Error: music file .. is outside the demo's folder!\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(refused(c.name.c_str()), c.log);
    // A name that merely contains two dots is a file like any other.
    fs::copy_file(*music, dir.file("a..b.ogg"));
    EXPECT_EQ(music_start("a..b.ogg"), 0);
    music_stop();
}

TEST_F(Music, FilesThatAreNotOggVorbisAreRefused) {
    struct Case {
        const char* name;
        std::string bytes, log;
    };
    const Case cases[] = {
        {"wave.ogg", "RIFF....WAVEfmt ", "Error: music file wave.ogg is not an Ogg file!\n"},
        {"tiny.ogg", "Og", "Error: music file tiny.ogg is not an Ogg file!\n"},
        {"fake.ogg", "OggS" + std::string(200, '\x01'), "Error: cannot decode music file fake.ogg (stb_vorbis error "},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.file(c.name), std::ios::binary) << c.bytes;
        EXPECT_EQ(refused(c.name).rfind(c.log, 0), 0u) << c.name;
    }
}

// No usable audio device: the decoder and its file are released again.
TEST_F(Music, NoAudioDeviceIsReportedOnStandardError) {
    fs::copy_file(*music, dir.file("tune.ogg"));
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    const auto open_files = count_open_files();
    testing::internal::CaptureStderr();
    EXPECT_EQ(music_start("tune.ogg"), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("Couldn't open audio: ", 0), 0u) << errors;
    EXPECT_EQ(errors.back(), '\n');
    EXPECT_EQ(count_open_files(), open_files);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// The document's name field is 32 bytes with no terminator when full: the
// name ends there, whatever follows in memory.
TEST_F(Music, FullNameFieldIsReadToItsEndOnly) {
    const std::string name = "a_name_of_exactly_32_bytes_1.ogg";
    ASSERT_EQ(name.size(), 32u);
    fs::copy_file(*music, dir.file(name));
    char record[48];
    std::memset(record, 'x', sizeof record);
    std::memcpy(record, name.data(), name.size());
    EXPECT_EQ(music_start(record), 0);
    music_stop();
}

// music_stop while the buffer thread sleeps, decodes or has just started, and
// before or after the device ran: it returns, and a new start works.
TEST_F(Music, StopsAtAnyMoment) {
    fs::copy_file(*music, dir.file("tune.ogg"));
    const uint32_t waits_ms[] = {0, 9, 18, 45};
    for (int unpause = 0; unpause < 2; ++unpause) {
        for (uint32_t wait : waits_ms) {
            ASSERT_EQ(music_start("tune.ogg"), 0) << wait;
            if (unpause) audio_unpause();
            SDL_Delay(wait);
            music_stop();
            EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        }
    }
}

}  // namespace
