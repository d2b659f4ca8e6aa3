// The procedural graph's warp operator, in a file of its own for its three
// versions of the row sampling (see procedural_warp.cpp). Pure: buffers in,
// buffer out.
#pragma once
#include <cstdint>

// Warps the PROCEDURAL_BYTES image `a` into `out` (which must not overlap
// it): amplitudes in image widths, waves as whole cycles across the image
// (their sign is ignored).
void procedural_warp(const uint8_t* __restrict a, float amplitude_x, float amplitude_y, int32_t waves_x,
                     int32_t waves_y, uint8_t* __restrict out);
