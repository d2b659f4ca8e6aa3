// The music's waveform for the studio's timeline: the file decoded once per
// load and reduced on the way into min/max peaks, then into a pyramid of
// coarser levels (each peak of a level covers two of the level below), so
// that a panel column at any zoom reads a few peaks of the nearest level and
// never the samples. Demo time t (hundredths) plays music millisecond
// t * 10 - offset, as the preview's sound does.
// Depends on stb_vorbis and the timeline view (preview/preview_timeline.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TimelineView;

constexpr uint32_t WAVE_PEAK_FRAMES = 64;   // frames under one peak of the finest level
constexpr uint32_t WAVE_MAX_LEVELS = 32;

struct WavePeak {
    int16_t low;
    int16_t high;
};

// Empty (rate 0, no levels) until built; `note` says why when the music
// could not be read.
struct Waveform {
    uint32_t rate = 0;                          // frames a second
    uint64_t frames = 0;                        // frames decoded
    std::vector<WavePeak> peaks;                // every level, finest first, back to back
    uint32_t level_first[WAVE_MAX_LEVELS] = {}; // index in peaks of each level's first peak
    uint32_t level_size[WAVE_MAX_LEVELS] = {};
    uint32_t levels = 0;
    WavePeak partial = {};                      // the finest peak being filled
    uint32_t partial_frames = 0;
    std::string note;
    std::string path;                           // the file waveform_load read, its size and time
    int64_t file_size = -1;
    int64_t file_time = 0;
};

// Building from samples: begin, add any number of interleaved 16-bit chunks,
// finish (which makes the coarser levels). Every channel goes into one peak.
void waveform_begin(Waveform* wave, uint32_t rate);
void waveform_add(Waveform* wave, const int16_t* samples, uint32_t frames, uint32_t channels);
void waveform_finish(Waveform* wave);

// Decodes the Ogg Vorbis file at `path` into `wave`. False with an empty
// waveform and `note` set when the file cannot be opened or decoded.
bool waveform_load(Waveform* wave, const std::string& path);
// Empties it and keeps `note` (a missing music file, for example).
void waveform_clear(Waveform* wave, const std::string& note);
// Whether `wave` was read from `path` as the file is now (same size and
// modification time), so that a reload of the document need not decode the
// music again.
bool waveform_is_current(const Waveform* wave, const std::string& path);

// Where the music ends in demo time (hundredths, rounded up); -1 (the
// timeline's TIMELINE_NO_TIME) when empty.
int64_t waveform_end_time(const Waveform* wave, int32_t offset_ms);
// The music frame playing at `subunits` (VIEW_SUBUNITS a hundredth) of demo time.
int64_t waveform_frame_at(const Waveform* wave, int32_t offset_ms, int64_t subunits);

// One panel column: the lowest and highest sample under it, in -1..1;
// low > high where there is no music (before it starts, after it ends).
struct WaveColumn {
    float low;
    float high;
};

// The level a column of `frames` frames reads: the coarsest whose peaks are
// not wider than the column (0 when the column is narrower than a peak).
uint32_t waveform_level_for(const Waveform* wave, int64_t frames);
// The peak range [first, last] of `level` read for frames [a, b): the peaks
// that hold any of those frames.
void waveform_peak_range(const Waveform* wave, uint32_t level, int64_t a, int64_t b, int64_t* first, int64_t* last);
// Columns 0 .. columns-1 of `view` (pixel view->left + c) into out.
void waveform_columns(const Waveform* wave, int32_t offset_ms, const TimelineView* view, uint32_t columns,
                      WaveColumn* out);
