// Pictures as tests read them back: RGB bytes, the colours drawings are
// checked against, one pixel of rows held in memory, and a PNG file read
// into rows (top row first).
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb RED = {255, 0, 0};
constexpr Rgb GREEN = {0, 255, 0};
constexpr Rgb BLUE = {0, 0, 255};
constexpr Rgb YELLOW = {255, 255, 0};
constexpr Rgb CYAN = {0, 255, 255};
constexpr Rgb MAGENTA = {255, 0, 255};
constexpr Rgb WHITE = {255, 255, 255};
constexpr Rgb BLACK = {0, 0, 0};

// The pixel at column x, row y of tightly packed RGB rows `width` wide.
inline Rgb rgb_at(const std::vector<uint8_t>& rows, int width, int x, int y) {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {rows[i], rows[i + 1], rows[i + 2]};
}

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // top row first
    Rgb at(int x, int y) const { return rgb_at(rgb, width, x, y); }
};

// The PNG's pixels as RGB; empty (0 x 0) when it cannot be read.
RgbImage read_png_rgb(const std::filesystem::path& path);
