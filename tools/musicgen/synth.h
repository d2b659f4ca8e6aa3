// musicgen's shared building blocks: the sample rate, note pitches, a seeded
// noise source, naive oscillators, stereo panning and a one-pole low-pass.
// Both pieces (sample_piece.cpp, showcase_piece.cpp) are made from these, so
// every piece is plain arithmetic and the same bytes on every run.
#pragma once

#include <cmath>
#include <cstdint>

namespace musicgen {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;

inline double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A fixed-seed generator, so drums sound the same every time.
struct Noise {
    uint32_t state = 0x1234567u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
};

inline double saw(double phase) { return 2.0 * (phase - std::floor(phase)) - 1.0; }
inline double square(double phase) { return phase - std::floor(phase) < 0.5 ? 1.0 : -1.0; }

struct Stereo {
    double left = 0, right = 0;
    void add(double value, double pan) {   // pan -1 left .. 1 right
        left += value * std::sqrt(0.5 * (1.0 - pan));
        right += value * std::sqrt(0.5 * (1.0 + pan));
    }
};

// A one-pole low-pass filter state per voice.
struct LowPass {
    double value = 0;
    double run(double in, double cutoff_hz) {
        const double k = 1.0 - std::exp(-2.0 * PI * cutoff_hz / RATE);
        value += k * (in - value);
        return value;
    }
};

}  // namespace musicgen
