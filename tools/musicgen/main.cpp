// musicgen: writes a demo's music, an original piece synthesised here from
// nothing but arithmetic, as a 44100 Hz stereo 16-bit WAV file.
// Deterministic: the same program writes the same bytes every time.
//
//   sample    the sample demo's 24 s (sample_piece.cpp), the default
//   showcase  the showcase demo's 2 min 33.6 s (showcase_piece.cpp)
//
// Usage: musicgen OUT.wav [--piece NAME] [--seconds S]   (S cuts the piece short, for tests)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pieces.h"
#include "synth.h"

namespace {

using namespace musicgen;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

int usage() {
    std::fprintf(stderr, "usage: musicgen OUT.wav [--piece sample|showcase] [--seconds S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) return usage();
    std::string piece = "sample";
    double seconds = -1;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--piece") == 0) piece = argv[i + 1];
        else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        else return usage();
    }
    double whole = 0;
    if (piece == "sample") whole = SAMPLE_PIECE_SECONDS;
    else if (piece == "showcase") whole = SHOWCASE_PIECE_SECONDS;
    else return usage();
    seconds = seconds < 0 ? whole : std::min(whole, seconds);
    const uint32_t frames = static_cast<uint32_t>(seconds * RATE);

    std::vector<int16_t> pcm;
    pcm.reserve(2 * static_cast<size_t>(frames));
    if (piece == "sample") sample_piece_render(frames, &pcm);
    else showcase_piece_render(frames, &pcm);

    std::vector<uint8_t> wav;
    const uint32_t data_bytes = frames * 4;
    wav.reserve(44 + data_bytes);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put_u32(wav, 36 + data_bytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(wav, 16);
    put_u16(wav, 1);   // PCM
    put_u16(wav, 2);
    put_u32(wav, RATE);
    put_u32(wav, RATE * 4);
    put_u16(wav, 4);
    put_u16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put_u32(wav, data_bytes);
    for (const int16_t sample : pcm) put_u16(wav, static_cast<uint16_t>(sample));

    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(wav.data(), 1, wav.size(), out) != wav.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "musicgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
