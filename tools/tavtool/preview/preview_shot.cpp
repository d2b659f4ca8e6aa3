// Screenshot names and row order.
#include "preview/preview_shot.h"

#include <algorithm>
#include <cstdio>

size_t shot_file_name(uint32_t time, char* out, size_t size) {
    if (size == 0) return 0;
    const int n = std::snprintf(out, size, "shot_%0*u.png", int(SHOT_TIME_DIGITS), time);
    // snprintf reports the full length; the minimum gives what fits, e.g. size 8 keeps 7
    // characters.
    return n < 0 ? 0 : std::min(size_t(n), size - 1);
}

void image_rows_flip(uint8_t* pixels, size_t stride, uint32_t height) {
    // Rows swap in pairs until they meet; odd heights leave the middle row, heights 0 and 1 do
    // nothing.
    for (uint32_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * stride, pixels + (top + 1) * stride, pixels + (bottom - 1) * stride);
}
