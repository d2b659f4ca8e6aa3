// WIDTHxHEIGHT sizes (see frame_size.h).
#include "core/frame_size.h"

#include <cstdlib>

// strtol reads the width, then one 'x' or 'X', then a height that must end the text: "640x480"
// passes, while "640x480p" and "x480" return false with both outputs untouched.
bool frame_size_parse(const std::string& text, uint16_t* width, uint16_t* height) {
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || (*end != 'x' && *end != 'X')) return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0') return false;
    // Out-of-range sides, including overflow that strtol clamps, fail here before the casts.
    if (w < 1 || h < 1 || w > FRAME_MAX_SIDE || h > FRAME_MAX_SIDE) return false;
    *width = static_cast<uint16_t>(w);
    *height = static_cast<uint16_t>(h);
    return true;
}

std::string frame_size_message(const std::string& text) {
    return "--size must be WIDTHxHEIGHT with sides 1.." + std::to_string(FRAME_MAX_SIDE) + ", not \"" + text + "\"";
}
