// Test music: a short piece made by the sample's own generator (musicgen) and
// encoded with oggenc, its reference decoding with stb_vorbis, and the check
// that a sound captured by SDL's disk audio driver is that music.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes `seconds` of the generated music as an Ogg Vorbis file; false on failure.
bool make_test_music(const std::filesystem::path& ogg, double seconds);
// The file decoded to 16-bit stereo the way the player decodes it: up to the
// first short read (the stream's end, or a damaged page); from a sample on
// as the player starts part-way in.
std::vector<uint8_t> decode_music(const std::filesystem::path& ogg, uint32_t from_sample = 0);
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
// The capture is silence, at least `min_lead` bytes of it before the music,
// then the reference byte for byte, then silence only.
::testing::AssertionResult capture_is_music(const std::vector<uint8_t>& capture,
                                            const std::vector<uint8_t>& reference, size_t min_lead);
