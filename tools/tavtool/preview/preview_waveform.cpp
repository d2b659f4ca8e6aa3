// The waveform pyramid: built once while the music decodes (a fixed chunk
// buffer, never the whole file in memory), read per frame by panel columns.
#include "preview/preview_waveform.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "demo/timeline.h"
#include "preview/preview_timeline.h"

namespace {

// Frames per decode call. The buffer holds this many frames for every channel, at most 4096 * 8
// samples.
constexpr uint32_t DECODE_CHUNK_FRAMES = 4096;
constexpr uint32_t DECODE_MAX_CHANNELS = 8;
// Maps int16 samples to -1 .. just under 1: -32768 becomes -1.0.
constexpr float SAMPLE_SCALE = 1.0f / 32768.0f;

// The identity for merge: low starts at the largest value and high at the smallest, so any real
// peak replaces both.
constexpr WavePeak EMPTY_PEAK = {std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::min()};

WavePeak merge(WavePeak a, WavePeak b) { return {std::min(a.low, b.low), std::max(a.high, b.high)}; }

using Wide = __int128;

// Floor division in 128 bits, so products of frames, rates and subunits do not overflow. The
// result is narrowed to int64.
int64_t floor_div_wide(Wide a, Wide b) {
    Wide q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return int64_t(q);
}

// Frames covered by one peak: WAVE_PEAK_FRAMES at level 0, doubling per level.
int64_t level_span(uint32_t level) { return int64_t{WAVE_PEAK_FRAMES} << level; }

// Size and modification time of a file; false when it cannot be read.
bool file_stamp(const std::string& path, int64_t* size, int64_t* time) {
    // The error_code overloads make a failure return false rather than throw.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) return false;
    const auto modified = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    *size = int64_t(bytes);
    *time = int64_t(modified.time_since_epoch().count());
    return true;
}

}  // namespace

// Must come before waveform_add. file_size -1 and an empty path mean no file stamp, so the
// waveform is never current.
void waveform_begin(Waveform* wave, uint32_t rate) {
    wave->rate = rate;
    wave->frames = 0;
    wave->peaks.clear();
    wave->levels = 0;
    wave->partial = EMPTY_PEAK;
    wave->partial_frames = 0;
    wave->note.clear();
    wave->path.clear();
    wave->file_size = -1;
    wave->file_time = 0;
}

// Samples are interleaved. Each frame widens the partial peak over all channels, and every
// WAVE_PEAK_FRAMES frames a level-0 peak is pushed. The partial carries across calls, so chunk
// boundaries do not change the peaks.
void waveform_add(Waveform* wave, const int16_t* samples, uint32_t frames, uint32_t channels) {
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            const int16_t s = samples[size_t(f) * channels + c];
            wave->partial.low = std::min(wave->partial.low, s);
            wave->partial.high = std::max(wave->partial.high, s);
        }
        if (++wave->partial_frames == WAVE_PEAK_FRAMES) {
            wave->peaks.push_back(wave->partial);
            wave->partial = EMPTY_PEAK;
            wave->partial_frames = 0;
        }
    }
    wave->frames += frames;
}

void waveform_finish(Waveform* wave) {
    // A last, shorter group still becomes a peak.
    if (wave->partial_frames > 0) wave->peaks.push_back(wave->partial);
    wave->partial = EMPTY_PEAK;
    wave->partial_frames = 0;
    if (wave->peaks.empty()) {
        wave->levels = 0;
        return;
    }
    // Each coarser level has half the peaks (rounded up) until one is left.
    size_t total = 0;
    uint32_t levels = 0;
    // Counts the levels and total peaks first, up to WAVE_MAX_LEVELS. For example, 5 peaks give 5,
    // 3, 2, 1: four levels and 11 peaks. That total is then reserved in one allocation.
    for (size_t n = wave->peaks.size(); levels < WAVE_MAX_LEVELS; n = (n + 1) / 2) {
        total += n;
        ++levels;
        if (n == 1) break;
    }
    wave->peaks.reserve(total);
    wave->level_first[0] = 0;
    wave->level_size[0] = uint32_t(wave->peaks.size());
    // Each level is appended to the same vector after the level it halves, found through
    // level_first and level_size.
    for (uint32_t k = 1; k < levels; ++k) {
        const uint32_t below = wave->level_first[k - 1];
        const uint32_t below_size = wave->level_size[k - 1];
        wave->level_first[k] = uint32_t(wave->peaks.size());
        wave->level_size[k] = (below_size + 1) / 2;
        for (uint32_t i = 0; i < wave->level_size[k]; ++i) {
            WavePeak p = wave->peaks[below + 2 * i];
            // With an odd count, the last peak of the level below is copied alone.
            if (2 * i + 1 < below_size) p = merge(p, wave->peaks[below + 2 * i + 1]);
            wave->peaks.push_back(p);
        }
    }
    wave->levels = levels;
}

void waveform_clear(Waveform* wave, const std::string& note) {
    waveform_begin(wave, 0);
    // Releases the memory; the note says why there is no waveform.
    wave->peaks.shrink_to_fit();
    wave->note = note;
}

bool waveform_is_current(const Waveform* wave, const std::string& path) {
    int64_t size = 0, time = 0;
    // Current only for the same stamped path with unchanged size and modification time.
    return !wave->path.empty() && wave->path == path && file_stamp(path, &size, &time) && size == wave->file_size &&
           time == wave->file_time;
}

bool waveform_load(Waveform* wave, const std::string& path) {
    int64_t size = -1, time = 0;
    const bool stamped = file_stamp(path, &size, &time);
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    if (!decoder) {
        waveform_clear(wave, "no waveform: " + path + " is not an Ogg Vorbis file the decoder can read (stb_vorbis error " +
                                 std::to_string(error) + ")");
        return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(decoder);
    if (info.channels < 1 || uint32_t(info.channels) > DECODE_MAX_CHANNELS || info.sample_rate == 0) {
        stb_vorbis_close(decoder);
        waveform_clear(wave, "no waveform: " + path + " has " + std::to_string(info.channels) + " channels at " +
                                 std::to_string(info.sample_rate) + " Hz");
        return false;
    }
    waveform_begin(wave, info.sample_rate);
    const uint32_t channels = uint32_t(info.channels);
    std::vector<int16_t> chunk(size_t(DECODE_CHUNK_FRAMES) * channels);
    for (;;) {
        // The count passed is shorts in the buffer; the return is frames per channel, and 0 or
        // less ends the loop.
        const int got = stb_vorbis_get_samples_short_interleaved(decoder, int(channels), chunk.data(),
                                                                 int(chunk.size()));
        if (got <= 0) break;
        waveform_add(wave, chunk.data(), uint32_t(got), channels);
    }
    stb_vorbis_close(decoder);
    waveform_finish(wave);
    if (wave->frames == 0) {
        waveform_clear(wave, "no waveform: " + path + " holds no sound");
        return false;
    }
    // Stamped before decoding: a file changed meanwhile is read again.
    if (stamped) {
        wave->path = path;
        wave->file_size = size;
        wave->file_time = time;
    }
    return true;
}

// The music's end in time units, rounded up through a negated floor: (frames * 1000 / rate +
// offset_ms) / MS_PER_TIME_UNIT. Returns -1 when nothing is loaded.
int64_t waveform_end_time(const Waveform* wave, int32_t offset_ms) {
    if (wave->rate == 0 || wave->frames == 0) return -1;
    const Wide num = Wide(wave->frames) * MS_PER_SECOND + Wide(offset_ms) * wave->rate;
    const Wide den = Wide(MS_PER_TIME_UNIT) * wave->rate;
    return -floor_div_wide(-num, den);
}

// Converts view subunits to milliseconds, subtracts the offset, and scales by the rate, flooring.
// Times before the music starts give negative frames.
int64_t waveform_frame_at(const Waveform* wave, int32_t offset_ms, int64_t subunits) {
    const Wide num = (Wide(subunits) * MS_PER_TIME_UNIT - Wide(offset_ms) * VIEW_SUBUNITS) * wave->rate;
    return floor_div_wide(num, Wide(MS_PER_SECOND) * VIEW_SUBUNITS);
}

// The coarsest level whose peak span is still at most `frames`, so each column merges only a few
// peaks at any zoom.
uint32_t waveform_level_for(const Waveform* wave, int64_t frames) {
    uint32_t level = 0;
    while (level + 1 < wave->levels && level_span(level + 1) <= frames) ++level;
    return level;
}

// Covers the peaks holding frames a through b - 1. b is raised to a + 1, so at least one peak is
// taken, and last is clamped to the level. With span S, a = S and b = 3S give peaks 1 and 2.
void waveform_peak_range(const Waveform* wave, uint32_t level, int64_t a, int64_t b, int64_t* first, int64_t* last) {
    const int64_t span = level_span(level);
    *first = a / span;
    *last = std::min<int64_t>((std::max(b, a + 1) - 1) / span, int64_t(wave->level_size[level]) - 1);
}

// Each column covers frames from its left edge to the next column's left edge. The carried `a`
// makes neighbouring columns share that boundary.
void waveform_columns(const Waveform* wave, int32_t offset_ms, const TimelineView* view, uint32_t columns,
                      WaveColumn* out) {
    const int64_t total = int64_t(wave->frames);
    int64_t a = wave->levels ? waveform_frame_at(wave, offset_ms, view->origin) : 0;
    for (uint32_t c = 0; c < columns; ++c) {
        if (wave->levels == 0) {
            out[c] = {1.0f, -1.0f};
            continue;
        }
        const int64_t b = waveform_frame_at(wave, offset_ms, view->origin + int64_t(c + 1) * view->scale);
        const int64_t from = std::max<int64_t>(a, 0);
        const int64_t to = std::min(b, total);
        // The inverted pair (1, -1) marks a silent column: before the music, after its end, or
        // with nothing loaded.
        if (to <= 0 || from >= total || b <= 0) {
            out[c] = {1.0f, -1.0f};
        } else {
            const uint32_t level = waveform_level_for(wave, to - from);
            int64_t first = 0, last = 0;
            waveform_peak_range(wave, level, from, to, &first, &last);
            const WavePeak* peaks = wave->peaks.data() + wave->level_first[level];
            WavePeak p = EMPTY_PEAK;
            for (int64_t i = first; i <= last; ++i) p = merge(p, peaks[i]);
            out[c] = {float(p.low) * SAMPLE_SCALE, float(p.high) * SAMPLE_SCALE};
        }
        a = b;
    }
}
