// The showcase demo's music: an original piece in D minor at 125 beats a
// minute in 4/4. A sixteenth is 0.12 s, a beat 0.48 s, a bar 1.92 s (192
// hundredths of demo time); 80 bars, 153.6 s. Every section starts on a
// downbeat:
//
//   bars  1-8    0.00 s  intro      pads open up, a bell tune over Dm Bb F C
//   bars  9-24  15.36 s  groove     kick, pumping bass, hats, a plucked arpeggio;
//                                   claps and open hats join at bar 17 (30.72 s)
//   bars 25-32  46.08 s  build      snare roll speeding up, noise riser, the
//                                   arpeggio's filter opens; one beat of silence
//   bars 33-48  61.44 s  drop       everything with the lead tune (twice, 8 bars)
//   bars 49-56  92.16 s  breakdown  no drums: pads and bells over Gm Bb Dm A
//   bars 57-60 107.52 s  build 2    a shorter roll and riser
//   bars 61-72 115.20 s  finale     the lead an octave up and doubled, a turn to A
//   bars 73-80 138.24 s  outro      the intro's bell tune, drums thin out, the
//                                   last D minor chord rings to the end
//
// The score is a list of notes (instrument, start, length, pitch, loudness)
// built bar by bar; the renderer plays them as voices and sends them through
// a ping-pong delay and a small reverb. The kick ducks the bass, pads and
// arpeggio (side-chain pumping).
#include <algorithm>
#include <cmath>

#include "pieces.h"
#include "synth.h"

namespace musicgen {
namespace {

constexpr int STEP_FRAMES = 5292;   // a sixteenth at 125 BPM: 0.12 s * 44100
constexpr int STEPS_PER_BAR = 16;
constexpr int BAR_FRAMES = STEP_FRAMES * STEPS_PER_BAR;
constexpr int BARS = 80;
constexpr uint32_t PIECE_FRAMES = static_cast<uint32_t>(BARS) * BAR_FRAMES;
static_assert(PIECE_FRAMES == static_cast<uint32_t>(SHOWCASE_PIECE_SECONDS * RATE));

// Sections by first bar (0-based).
constexpr int GROOVE = 8, GROOVE_FULL = 16, BUILD = 24, DROP = 32, BREAKDOWN = 48, BUILD2 = 56, FINALE = 60,
              OUTRO = 72;

enum Instrument : uint8_t { KICK, CLAP, SNARE, HAT, OPEN_HAT, CRASH, BASS, SUB, PAD, ARP, LEAD, BELL, RISER, BOOM };

// Chords: the bass note and three pad notes (MIDI).
struct Chord {
    int bass;
    int pad[3];
};
constexpr Chord DM{38, {62, 65, 69}}, BB{34, {62, 65, 70}}, FM{41, {60, 65, 69}}, CM{36, {60, 64, 67}},
    GM{43, {62, 67, 70}}, AM{33, {61, 64, 69}};

constexpr Chord CHORDS[BARS] = {
    DM, DM, BB, BB, FM, FM, CM, CM,                                  // intro
    DM, BB, FM, CM, DM, BB, FM, CM, DM, BB, FM, CM, DM, BB, FM, CM,  // groove
    DM, BB, FM, CM, DM, BB, FM, CM,                                  // build
    DM, BB, FM, CM, DM, BB, FM, CM, DM, BB, FM, CM, DM, BB, FM, CM,  // drop
    GM, BB, DM, AM, GM, BB, DM, AM,                                  // breakdown
    GM, BB, DM, AM,                                                  // build 2
    DM, BB, FM, CM, DM, BB, FM, CM, GM, BB, AM, AM,                  // finale
    DM, BB, FM, CM, BB, CM, DM, DM,                                  // outro
};

// A tune: notes at sixteenth positions within its bars.
struct TuneNote {
    int bar, step, length, note;
};

// The lead tune of the drop, eight bars over Dm Bb F C twice.
constexpr TuneNote LEAD_TUNE[] = {
    {0, 0, 3, 81}, {0, 3, 3, 81}, {0, 6, 2, 77}, {0, 8, 2, 79}, {0, 10, 4, 81}, {0, 14, 2, 84},
    {1, 0, 3, 82}, {1, 3, 3, 81}, {1, 6, 2, 77}, {1, 8, 6, 74}, {1, 14, 2, 77},
    {2, 0, 3, 77}, {2, 3, 3, 79}, {2, 6, 2, 81}, {2, 8, 4, 84}, {2, 12, 4, 81},
    {3, 0, 3, 79}, {3, 3, 3, 77}, {3, 6, 2, 76}, {3, 8, 4, 72}, {3, 12, 2, 76}, {3, 14, 2, 79},
    {4, 0, 3, 81}, {4, 3, 3, 81}, {4, 6, 2, 77}, {4, 8, 2, 79}, {4, 10, 4, 81}, {4, 14, 2, 84},
    {5, 0, 3, 82}, {5, 3, 3, 84}, {5, 6, 2, 86}, {5, 8, 4, 82}, {5, 12, 4, 81},
    {6, 0, 3, 77}, {6, 3, 3, 81}, {6, 6, 2, 84}, {6, 8, 4, 89}, {6, 12, 2, 88}, {6, 14, 2, 86},
    {7, 0, 6, 84}, {7, 6, 2, 79}, {7, 8, 4, 76}, {7, 12, 4, 74},
};

// The finale's last four bars: Gm Bb A A, ending on the dominant.
constexpr TuneNote LEAD_TURN[] = {
    {0, 0, 3, 79}, {0, 3, 3, 82}, {0, 6, 2, 86}, {0, 8, 8, 82},
    {1, 0, 3, 86}, {1, 3, 3, 84}, {1, 6, 2, 82}, {1, 8, 8, 77},
    {2, 0, 6, 85}, {2, 6, 2, 88}, {2, 8, 8, 81},
    {3, 0, 12, 76}, {3, 12, 4, 73},
};

// The bell tune of the intro and outro, eight bars over Dm Dm Bb Bb F F C C.
constexpr TuneNote BELL_TUNE[] = {
    {0, 0, 6, 74}, {0, 6, 2, 77}, {0, 8, 4, 81}, {0, 12, 4, 79},
    {1, 0, 6, 77}, {1, 6, 2, 76}, {1, 8, 8, 74},
    {2, 0, 6, 74}, {2, 6, 2, 77}, {2, 8, 4, 82}, {2, 12, 4, 81},
    {3, 0, 8, 77}, {3, 8, 8, 74},
    {4, 0, 6, 72}, {4, 6, 2, 77}, {4, 8, 4, 81}, {4, 12, 4, 84},
    {5, 0, 6, 81}, {5, 6, 2, 79}, {5, 8, 8, 77},
    {6, 0, 6, 76}, {6, 6, 2, 79}, {6, 8, 4, 84}, {6, 12, 4, 86},
    {7, 0, 8, 84}, {7, 8, 4, 79}, {7, 12, 4, 76},
};

// The breakdown's tune over Gm Bb Dm A, twice (the second time ends higher).
constexpr TuneNote BREAK_TUNE[] = {
    {0, 0, 6, 79}, {0, 6, 2, 82}, {0, 8, 4, 81}, {0, 12, 4, 79},
    {1, 0, 6, 77}, {1, 6, 2, 74}, {1, 8, 8, 77},
    {2, 0, 6, 81}, {2, 6, 2, 77}, {2, 8, 4, 74}, {2, 12, 4, 77},
    {3, 0, 8, 76}, {3, 8, 4, 73}, {3, 12, 4, 76},
    {4, 0, 6, 79}, {4, 6, 2, 82}, {4, 8, 4, 86}, {4, 12, 4, 82},
    {5, 0, 6, 84}, {5, 6, 2, 82}, {5, 8, 8, 77},
    {6, 0, 6, 81}, {6, 6, 2, 86}, {6, 8, 4, 84}, {6, 12, 4, 81},
    {7, 0, 8, 85}, {7, 8, 8, 88},
};

bool same(const Chord& a, const Chord& b) {
    return a.bass == b.bass && a.pad[0] == b.pad[0] && a.pad[1] == b.pad[1] && a.pad[2] == b.pad[2];
}

struct Note {
    uint32_t start;    // frame
    uint32_t length;   // frames the voice sounds, release included
    Instrument instrument;
    float hz;
    float level;
    float pan;   // -1 left .. 1 right
    float param; // instrument-specific: the filter's cutoff in Hz, or the riser's length
};

uint32_t at(int bar, double step) { return static_cast<uint32_t>(bar * BAR_FRAMES + step * STEP_FRAMES); }
uint32_t steps(double n) { return static_cast<uint32_t>(n * STEP_FRAMES); }

// Smooth 0..1 over [a, b].
double ramp(double x, double a, double b) {
    const double u = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return u * u * (3 - 2 * u);
}
double mix(double a, double b, double u) { return a + (b - a) * u; }

// The pads' and the arpeggio's low-pass cutoffs through the piece (bar as a real number).
double pad_cutoff(double bar) {
    if (bar < GROOVE) return mix(350, 2200, ramp(bar, 0, GROOVE));
    if (bar < BUILD) return 1400;
    if (bar < DROP) return mix(1400, 5000, ramp(bar, BUILD, DROP));
    if (bar < BREAKDOWN) return 2600;
    if (bar < BUILD2) return mix(900, 1800, ramp(bar, BREAKDOWN, BUILD2));
    if (bar < FINALE) return mix(1800, 5000, ramp(bar, BUILD2, FINALE));
    if (bar < OUTRO) return 3200;
    return mix(2400, 500, ramp(bar, OUTRO, BARS));
}
double arp_cutoff(double bar) {
    if (bar < GROOVE_FULL) return mix(350, 1200, ramp(bar, GROOVE, GROOVE_FULL));
    if (bar < BUILD) return mix(1200, 1800, ramp(bar, GROOVE_FULL, BUILD));
    if (bar < DROP) return mix(1800, 7000, ramp(bar, BUILD, DROP));
    if (bar < BREAKDOWN) return 2200;
    if (bar < FINALE) return mix(900, 5000, ramp(bar, BUILD2, FINALE));
    return 3000;
}

struct Score {
    std::vector<Note> notes;
    void add(Instrument i, uint32_t start, uint32_t length, double hz, double level, double pan = 0,
             double param = 0) {
        notes.push_back(Note{start, length, i, static_cast<float>(hz), static_cast<float>(level),
                             static_cast<float>(pan), static_cast<float>(param)});
    }
    void tune(Instrument i, const TuneNote* tune, size_t count, int first_bar, int transpose, double level,
              double pan, uint32_t release) {
        for (size_t k = 0; k < count; ++k) {
            const TuneNote& n = tune[k];
            add(i, at(first_bar + n.bar, n.step), steps(n.length) + release, midi_hz(n.note + transpose), level, pan);
        }
    }
};

template <size_t N>
constexpr size_t count_of(const TuneNote (&)[N]) {
    return N;
}

Score compose() {
    Score s;
    for (int bar = 0; bar < BARS; ++bar) {
        const Chord& chord = CHORDS[bar];
        const bool intro = bar < GROOVE, groove = bar >= GROOVE && bar < BUILD, build = bar >= BUILD && bar < DROP,
                   drop = bar >= DROP && bar < BREAKDOWN, breakdown = bar >= BREAKDOWN && bar < BUILD2,
                   build2 = bar >= BUILD2 && bar < FINALE, finale = bar >= FINALE && bar < OUTRO,
                   outro = bar >= OUTRO;
        const bool full = drop || finale;

        // Pads: one voice per chord note with a long release, a new chord
        // every bar (in the intro and outro a chord is held while it repeats).
        const bool slow = intro || outro;
        if (!slow || bar == 0 || !same(CHORDS[bar - 1], chord)) {
            int held = 1;
            while (slow && bar + held < BARS && same(CHORDS[bar + held], chord)) ++held;
            const uint32_t length = steps(16 * held) + RATE * 7 / 10;
            const double level = intro ? 0.055 : breakdown ? 0.045 : full ? 0.04 : 0.045;
            for (int k = 0; k < 3; ++k)
                s.add(PAD, at(bar, 0), length, midi_hz(chord.pad[k]), level, -0.6 + 0.6 * k, pad_cutoff(bar));
            if (slow || breakdown)   // a low octave under the quiet parts
                s.add(PAD, at(bar, 0), length, midi_hz(chord.bass + 12), level * 0.8, 0, pad_cutoff(bar) * 0.6);
        }

        // Drums.
        // Four on the floor; the build's last bar and build 2's last bar stop
        // after three beats; the intro has a heartbeat in its second half.
        const bool last_of_build = bar == DROP - 1 || bar == FINALE - 1;
        if (groove || build || full || (build2 && bar >= BUILD2 + 2) || (outro && bar < OUTRO + 4)) {
            for (int beat = 0; beat < (last_of_build ? 3 : 4); ++beat) s.add(KICK, at(bar, beat * 4), steps(4), 0, 0.95);
        } else if (intro && bar >= 4) {
            s.add(KICK, at(bar, 0), steps(4), 0, 0.45 + 0.05 * (bar - 4));
            if (bar == GROOVE - 1) s.add(KICK, at(bar, 8), steps(4), 0, 0.6);
        }
        if ((groove && bar >= GROOVE_FULL) || full || (outro && bar < OUTRO + 4))
            for (int beat = 1; beat < 4; beat += 2) s.add(CLAP, at(bar, beat * 4), steps(4), 0, 0.5, 0.1);
        if (groove || full || (outro && bar < OUTRO + 6) || build) {
            for (int k = 0; k < 16; ++k) {
                const bool offbeat = k % 4 == 2;
                if ((groove && bar >= GROOVE_FULL) || full) {
                    if (offbeat) s.add(OPEN_HAT, at(bar, k), steps(3), 0, 0.28, 0.35);
                    else s.add(HAT, at(bar, k), steps(1), 0, k % 2 ? 0.21 : 0.14, 0.35);
                } else if (k % 2 == 0 && !(build && bar >= DROP - 2)) {
                    s.add(HAT, at(bar, k), steps(1), 0, offbeat ? 0.22 : 0.12, 0.35);
                }
            }
        }
        // Fills at the end of eight-bar phrases.
        if ((groove || drop || finale) && (bar + 1) % 8 == 0 && bar != FINALE + 11)
            for (int k = 12; k < 16; ++k) s.add(SNARE, at(bar, k), steps(2), 0, 0.2 + 0.06 * (k - 12), -0.1);

        // Snare rolls of the builds: eighths, then sixteenths, then thirty-seconds,
        // growing louder; the last beat before the drop is silent.
        if (build || build2) {
            const int first = build ? BUILD : BUILD2;
            const int length = build ? DROP - BUILD : FINALE - BUILD2;
            const double progress = static_cast<double>(bar - first) / length;
            const double per_step = progress < 0.5 ? 0.5 : progress < 0.75 ? 1 : 2;   // hits per sixteenth
            const int last_step = bar == first + length - 1 ? 12 : 16;
            for (double k = 0; k < last_step; k += 1 / per_step) {
                const double u = (bar - first + k / 16) / length;
                s.add(SNARE, at(bar, k), steps(2), 0, 0.08 + 0.3 * u * u, 0.2 * std::sin(k * 1.3));
            }
        }
        if (bar == BUILD + 4 || bar == BUILD2) {
            const uint32_t length = 4 * BAR_FRAMES - 4 * STEP_FRAMES;   // up to the silent last beat
            s.add(RISER, at(bar, 0), length, 0, 0.2, 0, length);
        }
        if (bar == DROP || bar == DROP + 8 || bar == FINALE || bar == FINALE + 4 || bar == FINALE + 8 ||
            bar == BREAKDOWN || bar == OUTRO || bar == GROOVE_FULL)
            s.add(CRASH, at(bar, 0), RATE * 3, 0, bar == BREAKDOWN || bar == OUTRO ? 0.3 : 0.42, -0.2);
        if (bar == DROP || bar == FINALE || bar == BREAKDOWN) s.add(BOOM, at(bar, 0), RATE * 2, 0, 0.8);

        // Bass: off-beat eighths in the groove, rolling sixteenths (around the
        // kick) in the drop and finale; long sub notes in the breakdown.
        if (groove || build) {
            for (int k = 2; k < 16; k += 4)
                if (!(last_of_build && k > 11)) s.add(BASS, at(bar, k), steps(2), midi_hz(chord.bass), 0.5, 0, 900);
        } else if (full || (outro && bar < OUTRO + 4)) {
            for (int k = 0; k < 16; ++k) {
                if (k % 4 == 0) continue;
                const int note = chord.bass + (k % 4 == 3 && k == 15 ? 12 : 0);
                s.add(BASS, at(bar, k), steps(1), midi_hz(note), k % 4 == 2 ? 0.55 : 0.42, 0, k % 4 == 2 ? 1400 : 900);
            }
        } else if (breakdown || build2) {
            s.add(SUB, at(bar, 0), steps(16) + RATE / 4, midi_hz(chord.bass), 0.22);
        }

        // Arpeggio: sixteenths through the chord, an octave up.
        if (groove || build || full) {
            const int pattern[16] = {0, 1, 2, 3, 2, 1, 0, 1, 0, 1, 2, 3, 2, 3, 1, 2};
            const double level = full ? 0.06 : 0.09;
            for (int k = 0; k < 16; ++k) {
                const int p = pattern[k];
                const int note = p == 3 ? chord.pad[0] + 12 + 12 : chord.pad[p] + 12;
                s.add(ARP, at(bar, k), steps(2), midi_hz(note), level * (k % 4 == 0 ? 1.0 : 0.8), k % 2 ? 0.35 : -0.35,
                      arp_cutoff(bar + k / 16.0));
            }
        }
    }

    // The tunes.
    s.tune(BELL, BELL_TUNE, count_of(BELL_TUNE), 0, 0, 0.16, -0.25, RATE);
    for (int first : {DROP, DROP + 8}) s.tune(LEAD, LEAD_TUNE, count_of(LEAD_TUNE), first, 0, 0.14, 0, RATE / 8);
    s.tune(BELL, BREAK_TUNE, count_of(BREAK_TUNE), BREAKDOWN, 0, 0.17, 0.2, RATE);
    s.tune(BELL, BREAK_TUNE, 4, BUILD2, 12, 0.08, -0.3, RATE);
    s.tune(LEAD, LEAD_TUNE, count_of(LEAD_TUNE), FINALE, 12, 0.09, 0.15, RATE / 8);
    s.tune(LEAD, LEAD_TUNE, count_of(LEAD_TUNE), FINALE, 0, 0.1, -0.15, RATE / 8);
    s.tune(LEAD, LEAD_TURN, count_of(LEAD_TURN), FINALE + 8, 0, 0.13, 0, RATE / 4);
    s.tune(BELL, LEAD_TURN, count_of(LEAD_TURN), FINALE + 8, 12, 0.06, 0.3, RATE);
    s.tune(BELL, BELL_TUNE, count_of(BELL_TUNE), OUTRO, 0, 0.16, -0.25, RATE * 3 / 2);
    s.add(BELL, at(BARS - 2, 0), RATE * 4, midi_hz(74), 0.14, 0.25);   // the last D

    std::stable_sort(s.notes.begin(), s.notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
    return s;
}

// A state-variable filter (trapezoidal, stable when its cutoff moves).
struct Svf {
    double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1;
    void tune(double cutoff_hz, double q) {
        const double g = std::tan(PI * std::clamp(cutoff_hz, 20.0, 0.45 * RATE) / RATE);
        k = 1 / q;
        a1 = 1 / (1 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    double low = 0, band = 0, high = 0;
    void run(double in) {
        const double v3 = in - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        low = v2;
        band = v1;
        high = in - k * v1 - v2;
    }
};

// A saw without most of its aliasing (polyBLEP); phase in 0..1, dt the step.
double blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}
double bl_saw(double phase, double dt) { return 2 * phase - 1 - blep(phase, dt); }

double advance(double phase, double dt) {
    phase += dt;
    return phase >= 1 ? phase - 1 : phase;
}

constexpr int CONTROL_FRAMES = 32;   // filters are retuned this often
constexpr int PAD_SAWS = 5;
constexpr double PAD_DETUNE[PAD_SAWS] = {0, 0.0031, -0.0029, 0.0067, -0.0071};

// sin(2 pi phase) for phase in 0..1 from a table, linearly interpolated.
struct SineTable {
    static constexpr int SIZE = 4096;
    double value[SIZE + 1];
    SineTable() {
        for (int i = 0; i <= SIZE; ++i) value[i] = std::sin(2 * PI * i / SIZE);
    }
    double at(double phase) const {
        const double x = (phase - std::floor(phase)) * SIZE;
        const int i = static_cast<int>(x);
        return value[i] + (value[i + 1] - value[i]) * (x - i);
    }
};

// One sounding note. Envelopes fall by a factor each sample (e *= fall).
struct Voice {
    Note note;
    uint32_t age = 0;
    double phase[PAD_SAWS] = {0, 0.21, 0.47, 0.63, 0.88};
    double env[3] = {1, 1, 1};
    double fall[3] = {1, 1, 1};
    double step[PAD_SAWS] = {};   // phase steps a sample of the oscillators
    double gain_left = 0, gain_right = 0;
    double vibrato = 1;
    Svf filter;
};

// The per-second decay rates of each instrument's three envelopes.
constexpr double DECAYS[][3] = {
    /* KICK */ {28, 7, 500},  /* CLAP */ {260, 16, 0},   /* SNARE */ {22, 35, 0}, /* HAT */ {55, 0, 0},
    /* OPEN_HAT */ {11, 0, 0}, /* CRASH */ {1.4, 0, 0},  /* BASS */ {28.7, 0, 0}, /* SUB */ {0, 0, 0},
    /* PAD */ {0, 0, 0},       /* ARP */ {16.8, 0, 0},   /* LEAD */ {0, 0, 0},    /* BELL */ {5, 1.8, 4},
    /* RISER */ {0, 0, 0},     /* BOOM */ {5, 2.2, 0},
};

Voice start_voice(const Note& note) {
    Voice v;
    v.note = note;
    for (int k = 0; k < 3; ++k) v.fall[k] = std::exp(-DECAYS[note.instrument][k] / RATE);
    const double dt = note.hz / RATE;
    for (int k = 0; k < PAD_SAWS; ++k) v.step[k] = dt * (1 + PAD_DETUNE[k] * (note.instrument == LEAD ? 1.6 : 1.0));
    v.gain_left = std::sqrt(0.5 * (1.0 - note.pan));
    v.gain_right = std::sqrt(0.5 * (1.0 + note.pan));
    return v;
}

struct Send {
    double dry_left = 0, dry_right = 0, reverb = 0, delay = 0;
};

// Attack and release around a held note, 0..1.
double gate(uint32_t age, uint32_t held, double attack_s, double release_s) {
    const double t = static_cast<double>(age) / RATE;
    const double up = std::min(1.0, t / attack_s);
    if (age < held) return up;
    return up * std::max(0.0, 1 - static_cast<double>(age - held) / (release_s * RATE));
}

constexpr uint32_t CLAP_BURST = RATE * 9 / 1000;   // three bursts 9 ms apart

// Plays one sample of a voice; false once it is over.
bool play(Voice& v, Noise& noise, const SineTable& sine, double pump, Send* out) {
    const Note& n = v.note;
    const double t = v.age * (1.0 / RATE);
    const bool retune = v.age % CONTROL_FRAMES == 0;
    double* e = v.env;
    double value = 0;
    double to_reverb = 0, to_delay = 0;
    switch (n.instrument) {
    case KICK: {
        // A sine falling from 160 Hz to 48 Hz, and a click.
        v.phase[0] = advance(v.phase[0], (48 + 112 * e[0]) / RATE);
        value = n.level * (sine.at(v.phase[0]) * e[1] + 0.3 * noise.next() * e[2]);
        break;
    }
    case CLAP: {
        if (retune) v.filter.tune(1300, 1.4);
        if (v.age % CLAP_BURST == 0 && v.age < 3 * CLAP_BURST) e[0] = 1;
        if (v.age == 3 * CLAP_BURST) e[1] = 0.7;
        const double shape = v.age < 3 * CLAP_BURST ? e[0] : e[1];
        v.filter.run(noise.next());
        value = n.level * 2.2 * v.filter.band * shape;
        to_reverb = 0.3;
        break;
    }
    case SNARE: {
        if (retune) v.filter.tune(4000, 0.8);
        v.filter.run(noise.next());
        v.phase[0] = advance(v.phase[0], 190.0 / RATE);
        value = n.level * (0.9 * v.filter.high * e[0] + 0.6 * sine.at(v.phase[0]) * e[1]);
        to_reverb = 0.25;
        break;
    }
    case HAT:
    case OPEN_HAT: {
        if (retune) v.filter.tune(8500, 1.2);
        v.filter.run(noise.next());
        value = n.level * v.filter.high * e[0];
        to_reverb = 0.08;
        break;
    }
    case CRASH: {
        if (retune) v.filter.tune(5200, 0.7);
        v.filter.run(noise.next());
        value = n.level * v.filter.high * e[0] * std::min(1.0, t / 0.003);
        to_reverb = 0.35;
        break;
    }
    case BOOM: {
        v.phase[0] = advance(v.phase[0], (32 + 40 * e[0]) / RATE);
        value = n.level * sine.at(v.phase[0]) * e[1] * std::min(1.0, t / 0.004);
        to_reverb = 0.15;
        break;
    }
    case BASS: {
        // A saw and a sine an octave down through a plucked low-pass.
        if (retune) v.filter.tune(140 + n.param * e[0], 1.6);
        const double dt = v.step[0];
        v.phase[0] = advance(v.phase[0], dt);
        v.phase[1] = advance(v.phase[1], dt / 2);
        v.filter.run(bl_saw(v.phase[0], dt));
        value = n.level * pump * gate(v.age, n.length - 400, 0.003, 0.01) * (v.filter.low + 0.7 * sine.at(v.phase[1]));
        break;
    }
    case SUB: {
        v.phase[0] = advance(v.phase[0], n.hz / RATE / 2);
        value = n.level * gate(v.age, n.length - RATE / 4, 0.15, 0.25) * sine.at(v.phase[0]);
        break;
    }
    case PAD: {
        // Five detuned saws, a slowly breathing low-pass.
        if (retune) v.filter.tune(n.param * (1 + 0.25 * std::sin(t * 1.7 + n.hz)), 0.9);
        double sum = 0;
        for (int k = 0; k < PAD_SAWS; ++k) {
            v.phase[k] = advance(v.phase[k], v.step[k]);
            sum += bl_saw(v.phase[k], v.step[k]);
        }
        v.filter.run(sum);
        value = n.level * pump * gate(v.age, n.length - RATE * 7 / 10, 0.35, 0.7) * v.filter.low;
        to_reverb = 0.35;
        break;
    }
    case ARP: {
        if (retune) v.filter.tune(n.param * (0.4 + 2.2 * e[0] * e[0]), 2.2);
        const double dt = v.step[0];
        v.phase[0] = advance(v.phase[0], dt);
        v.phase[1] = advance(v.phase[1], dt * 1.004);
        v.filter.run(bl_saw(v.phase[0], dt) + 0.6 * bl_saw(v.phase[1], dt));
        value = n.level * pump * e[0] * std::min(1.0, t / 0.002) * v.filter.low;
        to_reverb = 0.15;
        to_delay = 0.35;
        break;
    }
    case LEAD: {
        // Three detuned saws with a late vibrato.
        if (retune) {
            v.filter.tune(3800 + 2500 * std::exp(-t * 6), 1.1);
            v.vibrato = 1 + 0.005 * std::clamp((t - 0.2) / 0.3, 0.0, 1.0) * std::sin(2 * PI * 5.5 * t);
        }
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const double dt = v.step[k] * v.vibrato;
            v.phase[k] = advance(v.phase[k], dt);
            sum += bl_saw(v.phase[k], dt);
        }
        v.filter.run(sum);
        value = n.level * gate(v.age, n.length - RATE / 8, 0.006, 0.12) * v.filter.low;
        to_reverb = 0.3;
        to_delay = 0.3;
        break;
    }
    case BELL: {
        // Two-operator FM with an inharmonic ratio, and a soft octave.
        const double dt = v.step[0];
        v.phase[0] = advance(v.phase[0], dt);
        v.phase[1] = advance(v.phase[1], dt * 3.5);
        v.phase[2] = advance(v.phase[2], dt * 2);
        const double index = (2.4 * e[0] + 0.4) / (2 * PI);
        value = n.level * std::min(1.0, t / 0.002) *
                (sine.at(v.phase[0] + index * sine.at(v.phase[1])) * e[1] + 0.25 * sine.at(v.phase[2]) * e[2]);
        if (v.age + RATE / 20 > n.length) value *= static_cast<double>(n.length - v.age) / (RATE / 20);
        to_reverb = 0.4;
        to_delay = 0.2;
        break;
    }
    case RISER: {
        // Noise through a band-pass sweeping up, growing louder.
        const double u = t * RATE / n.param;
        if (retune) v.filter.tune(250 * std::pow(36.0, u), 2.5);
        v.filter.run(noise.next());
        value = n.level * u * u * v.filter.band * 2;
        to_reverb = 0.4;
        break;
    }
    }
    for (int k = 0; k < 3; ++k) e[k] *= v.fall[k];
    out->dry_left += value * v.gain_left;
    out->dry_right += value * v.gain_right;
    out->reverb += value * to_reverb;
    out->delay += value * to_delay;
    return ++v.age < n.length;
}

// A small Schroeder-Moorer reverb: eight damped combs and four all-passes a side.
struct Reverb {
    static constexpr int COMBS[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int ALLPASSES[4] = {556, 441, 341, 225};
    static constexpr int SPREAD = 23;
    struct Line {
        std::vector<double> buffer;
        size_t at = 0;
        double store = 0;
    };
    Line combs[2][8], allpasses[2][4];
    Reverb() {
        for (int side = 0; side < 2; ++side) {
            for (int k = 0; k < 8; ++k) combs[side][k].buffer.assign(COMBS[k] + side * SPREAD, 0.0);
            for (int k = 0; k < 4; ++k) allpasses[side][k].buffer.assign(ALLPASSES[k] + side * SPREAD, 0.0);
        }
    }
    double run(int side, double in) {
        double sum = 0;
        for (Line& c : combs[side]) {
            const double out = c.buffer[c.at];
            c.store = out * 0.75 + c.store * 0.25;   // damping
            c.buffer[c.at] = in + c.store * 0.86;    // room size
            if (++c.at == c.buffer.size()) c.at = 0;
            sum += out;
        }
        for (Line& a : allpasses[side]) {
            const double held = a.buffer[a.at];
            const double out = held - sum;
            a.buffer[a.at] = sum + held * 0.5;
            if (++a.at == a.buffer.size()) a.at = 0;
            sum = out;
        }
        return sum;
    }
};

// A ping-pong delay of three sixteenths, darkened on every repeat.
struct Delay {
    static constexpr size_t LENGTH = 3 * STEP_FRAMES;
    std::vector<double> left = std::vector<double>(LENGTH, 0.0), right = std::vector<double>(LENGTH, 0.0);
    size_t at = 0;
    double tone_left = 0, tone_right = 0;
    void run(double in, double* out_left, double* out_right) {
        const double l = left[at], r = right[at];
        tone_left += 0.45 * (l - tone_left);
        tone_right += 0.45 * (r - tone_right);
        left[at] = in + tone_right * 0.42;   // the left line feeds the right and back
        right[at] = tone_left * 0.42;
        if (++at == LENGTH) at = 0;
        *out_left = l;
        *out_right = r;
    }
};

// A tanh-like soft limit (a Pade approximation, exactly 1 from 3 on).
double soft_limit(double x) {
    if (x >= 3) return 1;
    if (x <= -3) return -1;
    return x * (27 + x * x) / (27 + 9 * x * x);
}

}  // namespace

void showcase_piece_render(uint32_t frames, std::vector<int16_t>* pcm) {
    const Score score = compose();
    Noise noise;
    const SineTable sine;
    Reverb reverb;
    Delay delay;
    std::vector<Voice> voices;
    voices.reserve(64);
    size_t next = 0;
    // Side-chain: each kick pushes the pumped voices down, and they recover.
    const double pump_fall = std::exp(-9.0 / RATE);
    double pump_target = 0, pump_depth = 0;
    double dc_left = 0, dc_right = 0;
    frames = std::min(frames, PIECE_FRAMES);
    for (uint32_t i = 0; i < frames; ++i) {
        while (next < score.notes.size() && score.notes[next].start <= i) {
            const Voice v = start_voice(score.notes[next++]);
            if (v.note.instrument == KICK) pump_target = 0.6;
            voices.push_back(v);
        }
        pump_depth += 0.01 * (pump_target - pump_depth);   // over a few milliseconds, without a click
        pump_target *= pump_fall;
        const double pump = 1 - pump_depth;
        Send send;
        for (size_t k = 0; k < voices.size();) {
            if (play(voices[k], noise, sine, pump, &send)) {
                ++k;
            } else {
                voices[k] = voices.back();
                voices.pop_back();
            }
        }
        double echo_left = 0, echo_right = 0;
        delay.run(send.delay, &echo_left, &echo_right);
        const double wet_left = reverb.run(0, send.reverb + 0.2 * echo_left);
        const double wet_right = reverb.run(1, send.reverb + 0.2 * echo_right);
        double left = send.dry_left + 0.5 * echo_left + 0.16 * wet_left;
        double right = send.dry_right + 0.5 * echo_right + 0.16 * wet_right;
        // Block any offset, then the last two bars fade out.
        dc_left += 0.00005 * (left - dc_left);
        dc_right += 0.00005 * (right - dc_right);
        left -= dc_left;
        right -= dc_right;
        const double to_end = static_cast<double>(PIECE_FRAMES - i) / RATE;
        const double fade = std::min(1.0, to_end / (2 * BAR_FRAMES / static_cast<double>(RATE)));
        const double gain = 0.6 * fade * std::sqrt(fade);
        pcm->push_back(static_cast<int16_t>(std::lround(soft_limit(gain * left) * 32000.0)));
        pcm->push_back(static_cast<int16_t>(std::lround(soft_limit(gain * right) * 32000.0)));
    }
}

}  // namespace musicgen
