// The sample demo's music: 24 seconds at 120 beats a minute in 4/4, so a bar
// is 2 s and the demo's 6-second parts are three bars each; every part change
// falls on a downbeat. Twelve bars:
//   bars 1-3   title   pads and bass, a kick on 1 and 3, the lead's call
//   bars 4-6   city    full drums, driving eighth-note bass, arpeggio lead
//   bars 7-9   water   drums drop out, hats and a bell-like lead over pads
//   bars 10-12 mirror  everything, the lead's answer, last chord rings out
// Each sample is computed from the time alone (plus filter and noise state).
#include <algorithm>
#include <cmath>

#include "pieces.h"
#include "synth.h"

namespace musicgen {
namespace {

constexpr double BEAT_S = 0.5;              // 120 BPM
constexpr int BEATS_PER_BAR = 4;
constexpr int BARS = 12;
constexpr int BARS_PER_PART = 3;
constexpr double PIECE_S = BARS * BEATS_PER_BAR * BEAT_S;
static_assert(PIECE_S == SAMPLE_PIECE_SECONDS);
constexpr double MASTER_GAIN = 1.5;

enum Part { TITLE, CITY, WATER, MIRROR };

// Chord roots (MIDI notes) bar by bar, minor or major triads.
struct Chord {
    int root;
    bool minor;
};
constexpr Chord CHORDS[BARS] = {
    {57, true}, {53, false}, {48, false},   // Am F C
    {57, true}, {53, false}, {55, false},   // Am F G
    {50, true}, {53, false}, {57, true},    // Dm F Am
    {53, false}, {55, false}, {57, true},   // F G Am
};

// The lead's tunes: MIDI note per eighth note of a bar, 0 = rest.
constexpr int CALL[8] = {69, 0, 72, 0, 76, 74, 72, 0};
constexpr int ANSWER[8] = {76, 0, 74, 72, 74, 0, 69, 0};
constexpr int BELL[8] = {81, 0, 0, 76, 0, 0, 79, 0};

struct Synth {
    Noise noise;
    LowPass pad_filter[3], bass_filter, hat_filter;
    double last_noise = 0;

    Stereo sample(double t) {
        Stereo out;
        const int bar = std::min(BARS - 1, static_cast<int>(t / (BEATS_PER_BAR * BEAT_S)));
        const Part part = static_cast<Part>(bar / BARS_PER_PART);
        const double in_bar = t - bar * BEATS_PER_BAR * BEAT_S;
        const double in_beat = std::fmod(in_bar, BEAT_S);
        const int beat = static_cast<int>(in_bar / BEAT_S);
        const double in_eighth = std::fmod(in_bar, BEAT_S / 2);
        const int eighth = static_cast<int>(in_bar / (BEAT_S / 2));
        const Chord chord = CHORDS[bar];
        const int third = chord.minor ? 3 : 4;
        // The last half second fades so the demo's end is not a click.
        const double fade = std::min(1.0, (PIECE_S - t) / 0.5);

        // Pads: three detuned saws per chord note, swelling in each bar.
        const int pad_notes[3] = {chord.root, chord.root + third, chord.root + 7};
        const double swell = std::min(1.0, in_bar / 0.6);
        const double pad_level = part == CITY ? 0.05 : 0.08;
        for (int i = 0; i < 3; ++i) {
            const double hz = midi_hz(pad_notes[i]);
            const double raw = saw(t * hz) + saw(t * hz * 1.004) + saw(t * hz * 0.996);
            out.add(pad_level * swell * pad_filter[i].run(raw, 900.0 + 500.0 * std::sin(t * 0.7)), i - 1.0);
        }

        // Bass: the root an octave down, on quarters in the title, eighths after.
        if (part != WATER) {
            const double step = part == TITLE ? BEAT_S : BEAT_S / 2;
            const double in_step = std::fmod(in_bar, step);
            const int note = chord.root - 12 + ((part == CITY || part == MIRROR) && eighth % 4 == 3 ? 7 : 0);
            const double env = std::exp(-in_step * 6.0);
            out.add(0.22 * env * bass_filter.run(saw(t * midi_hz(note)), 400.0 + 1800.0 * env), 0.0);
        }

        // Kick: a falling sine on every beat (1 and 3 in the title).
        if (part != WATER && (part != TITLE || beat % 2 == 0)) {
            const double pitch_phase = 45.0 * in_beat + (120.0 - 45.0) / 30.0 * (1.0 - std::exp(-30.0 * in_beat));
            out.add(0.5 * std::exp(-in_beat * 9.0) * std::sin(2.0 * PI * pitch_phase), 0.0);
        }

        // Snare on 2 and 4 in the busy parts: noise and a short tone.
        const double n = noise.next();
        if ((part == CITY || part == MIRROR) && beat % 2 == 1) {
            const double env = std::exp(-in_beat * 18.0);
            out.add(0.22 * env * (n + 0.5 * std::sin(2.0 * PI * 185.0 * in_beat)), 0.1);
        }

        // Hats: high-passed noise on the eighths, offbeats louder.
        if (part != TITLE) {
            const double high = n - last_noise;
            const double env = std::exp(-in_eighth * 60.0) * (eighth % 2 ? 1.0 : 0.6);
            out.add(0.07 * env * hat_filter.run(high, 9000.0), 0.45);
        }
        last_noise = n;

        // Lead.
        const int* tune = nullptr;
        if (part == TITLE || part == CITY) tune = CALL;
        if (part == WATER) tune = BELL;
        if (part == MIRROR) tune = ANSWER;
        int note = tune[eighth];
        if (part == CITY) note = pad_notes[eighth % 3] + 12 + (eighth >= 6 ? 12 : 0);   // arpeggio
        if (note) {
            const double hz = midi_hz(note) * (1.0 + 0.004 * std::sin(2.0 * PI * 5.5 * t));
            if (part == WATER) {   // bell: two inharmonic sines, long decay
                const double env = std::exp(-in_eighth * 4.0);
                out.add(0.12 * env * (std::sin(2.0 * PI * hz * t) + 0.4 * std::sin(2.0 * PI * hz * 2.76 * t)), -0.3);
            } else {
                const double env = std::min(1.0, in_eighth / 0.01) * std::exp(-in_eighth * 3.0);
                out.add(0.07 * env * (square(hz * t) + 0.5 * saw(hz * t * 1.003)), -0.25);
            }
        }

        out.left *= fade;
        out.right *= fade;
        return out;
    }
};

}  // namespace

void sample_piece_render(uint32_t frames, std::vector<int16_t>* pcm) {
    Synth synth;
    for (uint32_t i = 0; i < frames; ++i) {
        const Stereo s = synth.sample(static_cast<double>(i) / RATE);
        // Soft limit.
        pcm->push_back(static_cast<int16_t>(std::lround(std::tanh(MASTER_GAIN * s.left) * 32000.0)));
        pcm->push_back(static_cast<int16_t>(std::lround(std::tanh(MASTER_GAIN * s.right) * 32000.0)));
    }
}

}  // namespace musicgen
