// The music's waveform: every peak of every pyramid level against a
// brute-force reduction of the samples, each panel column of many views
// against the samples it covers, alignment by the document's offset, a real
// Ogg Vorbis file against its reference decoding, and files that cannot be
// read giving an empty waveform with a note.
// Depends on tools/tavtool/preview/preview_waveform and tests/support (music_fixture, temp_dir).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "music_fixture.h"
#include "preview/preview_timeline.h"
#include "preview/preview_waveform.h"
#include "temp_dir.h"

namespace {

// Two channels so each peak must take both channels' extremes.
constexpr uint32_t CHANNELS = 2;
constexpr uint32_t RATE = 8000;
constexpr uint32_t FRAMES = 100003;   // not a whole number of peaks

// Noise over a slow sine, each channel its own: every peak differs.
std::vector<int16_t> test_samples() {
    std::vector<int16_t> s(size_t(FRAMES) * CHANNELS);
    uint32_t seed = 12345;
    for (size_t i = 0; i < s.size(); ++i) {
        // A linear congruential step; seed >> 20 keeps its top 12 bits, so noise runs -2048..2047.
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 20) - 2048;
        // The channel index shifts the sine's phase, so the two channels differ.
        const double wave = 20000.0 * std::sin(double(i / CHANNELS) * 0.0007 + double(i % CHANNELS));
        // Clamped into int16 in case sine plus noise overshoot.
        s[i] = int16_t(std::clamp(int(wave) + noise, -32768, 32767));
    }
    return s;
}

// Min and max over frames [a, b) of every channel; an empty range leaves low INT16_MAX above high
// INT16_MIN.
WavePeak brute(const std::vector<int16_t>& s, uint32_t channels, int64_t a, int64_t b) {
    WavePeak p{INT16_MAX, INT16_MIN};
    for (int64_t f = a; f < b; ++f)
        for (uint32_t c = 0; c < channels; ++c) {
            p.low = std::min(p.low, s[size_t(f) * channels + c]);
            p.high = std::max(p.high, s[size_t(f) * channels + c]);
        }
    return p;
}

// Fed in chunks of awkward sizes, as decoding does.
Waveform build(const std::vector<int16_t>& s, uint32_t channels, uint32_t rate) {
    Waveform w;
    waveform_begin(&w, rate);
    // Sizes that cycle through chunks ending inside peaks and across them.
    const uint32_t chunks[] = {1, 63, 64, 65, 1000, 7, 4096};
    size_t at = 0, k = 0;
    const size_t frames = s.size() / channels;
    while (at < frames) {
        // The last chunk is cut to the frames left.
        const size_t n = std::min<size_t>(chunks[k++ % 7], frames - at);
        waveform_add(&w, s.data() + at * channels, uint32_t(n), channels);
        at += n;
    }
    waveform_finish(&w);
    return w;
}

TEST(PreviewWaveform, EveryLevelIsTheBruteForceReduction) {
    const std::vector<int16_t> s = test_samples();
    const Waveform w = build(s, CHANNELS, RATE);
    EXPECT_EQ(w.frames, FRAMES);
    ASSERT_GT(w.levels, 10u);
    // Level 0 has one peak per WAVE_PEAK_FRAMES frames, rounded up for the partial last peak; the
    // top level is one peak.
    EXPECT_EQ(w.level_size[0], (FRAMES + WAVE_PEAK_FRAMES - 1) / WAVE_PEAK_FRAMES);
    EXPECT_EQ(w.level_size[w.levels - 1], 1u);
    for (uint32_t level = 0; level < w.levels; ++level) {
        // Each level's peaks span twice the frames of the level below.
        const int64_t span = int64_t{WAVE_PEAK_FRAMES} << level;
        for (uint32_t i = 0; i < w.level_size[level]; ++i) {
            // The last peak of each level is cut at FRAMES.
            const WavePeak want = brute(s, CHANNELS, i * span, std::min<int64_t>((i + 1) * span, FRAMES));
            // Peaks of all levels sit in one array; level_first gives where each level begins.
            const WavePeak got = w.peaks[w.level_first[level] + i];
            ASSERT_EQ(got.low, want.low) << level << " " << i;
            ASSERT_EQ(got.high, want.high) << level << " " << i;
        }
    }
}

// Each column reads whole peaks of the coarsest level that is not wider than
// the column: the samples of exactly those peaks, and the column's own
// samples are among them.
TEST(PreviewWaveform, ColumnsAtEveryZoomReduceTheSamplesTheyCover) {
    const std::vector<int16_t> s = test_samples();
    const Waveform w = build(s, CHANNELS, RATE);
    const int32_t offsets[] = {0, 350, -1200};
    const int64_t scales[] = {VIEW_MIN_SCALE, VIEW_SUBUNITS / 3, VIEW_SUBUNITS, VIEW_SUBUNITS * 5 + 77,
                              VIEW_SUBUNITS * 64, VIEW_MAX_SCALE};
    constexpr uint32_t COLUMNS = 300;
    for (int32_t offset : offsets)
        for (int64_t scale : scales) {
            // The origin is 20 hundredths before 0 plus 3 subunits, so early columns can fall
            // before the music.
            const TimelineView view{-VIEW_SUBUNITS * 20 + 3, scale, 0, COLUMNS};
            WaveColumn columns[COLUMNS];
            waveform_columns(&w, offset, &view, COLUMNS, columns);
            for (uint32_t c = 0; c < COLUMNS; ++c) {
                SCOPED_TRACE(::testing::Message() << offset << " " << scale << " " << c);
                // The column's frame range from its left and right edges, then clipped to the
                // music.
                const int64_t a = waveform_frame_at(&w, offset, view.origin + int64_t(c) * scale);
                const int64_t b = waveform_frame_at(&w, offset, view.origin + int64_t(c + 1) * scale);
                const int64_t from = std::max<int64_t>(a, 0), to = std::min<int64_t>(b, FRAMES);
                // A column wholly outside the music is empty: low above high.
                if (to <= 0 || from >= FRAMES) {
                    ASSERT_GT(columns[c].low, columns[c].high);
                    continue;
                }
                const uint32_t level = waveform_level_for(&w, to - from);
                const int64_t span = int64_t{WAVE_PEAK_FRAMES} << level;
                // The chosen level is the coarsest whose span is not wider than the column, unless
                // only level 0 or the top level is left.
                ASSERT_TRUE(level == 0 || span <= to - from);
                ASSERT_TRUE(level + 1 == w.levels || 2 * span > to - from);
                const int64_t first = from / span * span;
                // The end is rounded up to whole peaks; a column narrower than a frame still
                // covers one frame.
                const int64_t last = std::min<int64_t>((std::max(to, from + 1) + span - 1) / span * span, FRAMES);
                const WavePeak want = brute(s, CHANNELS, first, last);
                // Peaks are scaled to floats by dividing by 32768.
                ASSERT_EQ(columns[c].low, float(want.low) / 32768.0f);
                ASSERT_EQ(columns[c].high, float(want.high) / 32768.0f);
                // The column's exact samples, which the whole-peak reduction must enclose.
                const WavePeak own = brute(s, CHANNELS, from, std::max(to, from + 1));
                ASSERT_LE(columns[c].low, float(own.low) / 32768.0f);
                ASSERT_GE(columns[c].high, float(own.high) / 32768.0f);
            }
        }
}

TEST(PreviewWaveform, TheOffsetAlignsDemoTimeWithTheMusic) {
    Waveform w;
    waveform_begin(&w, 44100);
    std::vector<int16_t> silence(44100);
    waveform_add(&w, silence.data(), 44100, 1);
    waveform_finish(&w);
    // Demo time t plays music millisecond t * 10 - offset.
    EXPECT_EQ(waveform_frame_at(&w, 0, 100 * VIEW_SUBUNITS), 44100);
    EXPECT_EQ(waveform_frame_at(&w, 250, 25 * VIEW_SUBUNITS), 0);
    EXPECT_EQ(waveform_frame_at(&w, 250, 26 * VIEW_SUBUNITS), 441);
    // Offset 250 at time 0 is music -250 ms: a quarter second before the start, -11025 frames.
    EXPECT_EQ(waveform_frame_at(&w, 250, 0), -11025);
    EXPECT_EQ(waveform_frame_at(&w, -1000, 0), 44100);
    // One second of music ends at time 100; offset 500 ms moves that to 150, offset -1000 ms to 0.
    EXPECT_EQ(waveform_end_time(&w, 0), 100);
    EXPECT_EQ(waveform_end_time(&w, 500), 150);
    EXPECT_EQ(waveform_end_time(&w, -1000), 0);
    // A view over the first second with the music starting 0.5 s in.
    const TimelineView view{0, 10 * VIEW_SUBUNITS, 0, 10};
    WaveColumn columns[10];
    waveform_columns(&w, 500, &view, 10, columns);
    // With the music starting 500 ms in, the first five columns are before it and empty; the rest
    // are silence.
    for (int c = 0; c < 5; ++c) EXPECT_GT(columns[c].low, columns[c].high) << c;
    for (int c = 5; c < 10; ++c) EXPECT_EQ(columns[c].low, 0.0f) << c;
}

TEST(PreviewWaveform, DecodesTheFileLikeThePlayer) {
    TempDir dir;
    ASSERT_TRUE(make_test_music(dir.file("tune.ogg"), 3.0));
    // The reference decoding is read as interleaved 16-bit stereo samples.
    const std::vector<uint8_t> bytes = decode_music(dir.file("tune.ogg"));
    std::vector<int16_t> reference(bytes.size() / sizeof(int16_t));
    std::memcpy(reference.data(), bytes.data(), reference.size() * sizeof(int16_t));
    Waveform w;
    ASSERT_TRUE(waveform_load(&w, dir.file("tune.ogg").string()));
    EXPECT_EQ(w.rate, 44100u);
    ASSERT_EQ(w.frames, reference.size() / 2);
    // A successful load leaves no note.
    EXPECT_TRUE(w.note.empty());
    for (uint32_t i = 0; i < w.level_size[0]; ++i) {
        const WavePeak want =
            brute(reference, 2, i * WAVE_PEAK_FRAMES, std::min<int64_t>((i + 1) * WAVE_PEAK_FRAMES, int64_t(w.frames)));
        ASSERT_EQ(w.peaks[i].low, want.low) << i;
        ASSERT_EQ(w.peaks[i].high, want.high) << i;
    }
    // A reload with the same file need not decode again; a new file must.
    EXPECT_TRUE(waveform_is_current(&w, dir.file("tune.ogg").string()));
    EXPECT_FALSE(waveform_is_current(&w, dir.file("other.ogg").string()));
    ASSERT_TRUE(make_test_music(dir.file("longer.ogg"), 4.0));
    std::filesystem::rename(dir.file("longer.ogg"), dir.file("tune.ogg"));
    // The same path now holds a different, longer file, so the waveform is stale.
    EXPECT_FALSE(waveform_is_current(&w, dir.file("tune.ogg").string()));
    std::filesystem::remove(dir.file("tune.ogg"));
    EXPECT_FALSE(waveform_is_current(&w, dir.file("tune.ogg").string()));
    const Waveform empty;
    // An empty waveform is not current even for an empty path.
    EXPECT_FALSE(waveform_is_current(&empty, ""));
}

TEST(PreviewWaveform, UnreadableMusicGivesAnEmptyWaveformAndANote) {
    TempDir dir;
    std::ofstream(dir.file("text.ogg")) << "not music at all";
    for (const std::string name : {"missing.ogg", "text.ogg"}) {
        Waveform w;
        waveform_begin(&w, RATE);
        const std::vector<int16_t> s = test_samples();
        // Fills the waveform first, so the failed load must also clear what it held.
        waveform_add(&w, s.data(), 1000, CHANNELS);
        waveform_finish(&w);
        EXPECT_FALSE(waveform_load(&w, dir.file(name).string()));
        EXPECT_EQ(w.levels, 0u);
        EXPECT_EQ(w.frames, 0u);
        EXPECT_NE(w.note.find(name), std::string::npos) << w.note;
        // With no music the end time is -1 and every column is empty.
        EXPECT_EQ(waveform_end_time(&w, 0), -1);
        const TimelineView view{0, VIEW_SUBUNITS, 0, 4};
        WaveColumn columns[4];
        waveform_columns(&w, 0, &view, 4, columns);
        for (const WaveColumn& c : columns) EXPECT_GT(c.low, c.high);
    }
}

}  // namespace
