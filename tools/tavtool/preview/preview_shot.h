// The studio's screenshot without a window: its file name from the demo
// time, and the row order GL reads pixels in turned into the order image
// files store them. Pure; nothing allocates.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t SHOT_TIME_DIGITS = 6;   // hundredths: up to 2 h 46 min without growing

// "shot_001234.png" for time 1234 (hundredths); longer times get more
// digits. Always terminated; returns the length.
size_t shot_file_name(uint32_t time, char* out, size_t size);
// Reverses the order of `height` rows of `stride` bytes in place: GL's
// bottom row first becomes the top row first of PNG.
void image_rows_flip(uint8_t* pixels, size_t stride, uint32_t height);
