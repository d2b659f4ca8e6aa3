// The pieces musicgen can write. Each renders its first `frames` frames at
// RATE as interleaved 16-bit stereo samples (left, right), appended to pcm.
#pragma once

#include <cstdint>
#include <vector>

namespace musicgen {

constexpr double SAMPLE_PIECE_SECONDS = 24.0;
constexpr double SHOWCASE_PIECE_SECONDS = 153.6;

void sample_piece_render(uint32_t frames, std::vector<int16_t>* pcm);
void showcase_piece_render(uint32_t frames, std::vector<int16_t>* pcm);

}  // namespace musicgen
