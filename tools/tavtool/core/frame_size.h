// A frame or window size given as WIDTHxHEIGHT on a command line (`render`,
// `capture`, `preview`). Depends on the C library only.
#pragma once
#include <cstdint>
#include <string>

constexpr long FRAME_MAX_SIDE = 8192;

// "WIDTHxHEIGHT" (or "WIDTHXHEIGHT") with sides 1..FRAME_MAX_SIDE.
bool frame_size_parse(const std::string& text, uint16_t* width, uint16_t* height);
// What a --size that does not parse is told.
std::string frame_size_message(const std::string& text);
