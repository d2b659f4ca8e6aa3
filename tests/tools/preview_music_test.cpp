// The preview's sound, captured with SDL's disk audio driver: placed at a
// time inside the music it plays the file from that very sample to its end;
// placed before the music's offset it plays that much silence first; a new
// decoder (a reload) replaces the old one without a stop; a file of another
// sample rate plays and seeks at its own rate.
// Depends on tools/tavtool/preview_music, tests/support (music_fixture, temp_dir).
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "music_fixture.h"
#include "platform/clock.h"
#include "preview/preview_music.h"
#include "temp_dir.h"

namespace {

constexpr size_t FRAME_BYTES = 4;
constexpr size_t GENERATOR_RATE = 44100;   // what musicgen writes

struct Case {
    int64_t music_ms;   // where the sound is placed
    double seconds;     // length of the test music
    int rate;           // its sample rate; 0: the generator's own (44.1 kHz)
};

class PreviewMusicTest : public ::testing::TestWithParam<Case> {};

TEST_P(PreviewMusicTest, PlaysTheFileFromThePlacedSample) {
    const Case c = GetParam();
    TempDir dir;
    ASSERT_TRUE(make_test_music(dir.file("tune.ogg"), c.seconds, c.rate));
    const std::vector<uint8_t> reference = decode_music(dir.file("tune.ogg"));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.file("capture.raw").c_str(), 1);

    PreviewMusic music{};
    std::string error;
    ASSERT_TRUE(preview_music_open_device(&music, &error)) << error;
    // A first decoder, then the one that plays: a reload swaps them under the lock.
    ASSERT_TRUE(preview_music_load(&music, dir.file("tune.ogg").string(), &error)) << error;
    ASSERT_TRUE(preview_music_load(&music, dir.file("tune.ogg").string(), &error)) << error;
    preview_music_place(&music, c.music_ms, true);
    const int64_t playing_ms = int64_t(c.seconds * 1000) - std::max<int64_t>(c.music_ms, 0) +
                               std::max<int64_t>(-c.music_ms, 0) + 500;
    std::this_thread::sleep_for(std::chrono::milliseconds(playing_ms));
    preview_music_close(&music);

    const std::vector<uint8_t> capture = read_bytes(dir.file("capture.raw"));
    // The capture is at the device's rate: the file's own, or its length in
    // bytes would not match the reference's.
    const size_t rate = c.rate ? size_t(c.rate) : GENERATOR_RATE;
    const size_t skipped = c.music_ms > 0 ? size_t(c.music_ms) * rate / MS_PER_SECOND * FRAME_BYTES : 0;
    const size_t lead = c.music_ms < 0 ? size_t(-c.music_ms) * rate / MS_PER_SECOND * FRAME_BYTES : 0;
    ASSERT_LT(skipped, reference.size());
    const std::vector<uint8_t> rest(reference.begin() + long(skipped), reference.end());
    EXPECT_TRUE(capture_is_music(capture, rest, lead));
}

INSTANTIATE_TEST_SUITE_P(Places, PreviewMusicTest,
                         ::testing::Values(Case{0, 0.6, 0}, Case{500, 1.0, 0}, Case{-300, 0.5, 0},
                                           Case{500, 1.0, 48000}, Case{-300, 0.5, 22050}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const int64_t ms = info.param.music_ms;
                             return (ms < 0 ? "silence_" + std::to_string(-ms) : "at_" + std::to_string(ms)) + "ms" +
                                    (info.param.rate ? "_" + std::to_string(info.param.rate) + "Hz" : "");
                         });

TEST(PreviewMusic, AMissingFileIsReportedAndPlaysSilence) {
    TempDir dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.file("capture.raw").c_str(), 1);
    PreviewMusic music{};
    std::string error;
    ASSERT_TRUE(preview_music_open_device(&music, &error)) << error;
    EXPECT_FALSE(preview_music_load(&music, dir.file("none.ogg").string(), &error));
    EXPECT_NE(error.find("none.ogg"), std::string::npos) << error;
    preview_music_place(&music, 0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    preview_music_close(&music);
    const std::vector<uint8_t> capture = read_bytes(dir.file("capture.raw"));
    EXPECT_FALSE(capture.empty());
    EXPECT_TRUE(std::all_of(capture.begin(), capture.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
