// The media of a capture beside its frames: the sound track (the demo's
// music found as the player finds it, decoded to a WAV of exactly a range)
// and the `ffmpeg` process that encodes the video, started without a shell.
// Depends on the player's music file lookup (platform/music_file), stb_vorbis,
// core/files (the package's folder), the Demo record and POSIX (posix_spawn, pipes); the encoder is not built on
// Windows.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/music.h"

struct Demo;
struct stb_vorbis;

constexpr uint32_t CAPTURE_AUDIO_RATE = MUSIC_SAMPLE_RATE;   // the player plays every file at this rate
constexpr uint32_t CAPTURE_AUDIO_CHANNELS = 2;
constexpr uint32_t CAPTURE_AUDIO_FRAME_BYTES = 4;   // 16-bit stereo

struct MusicSource {
    stb_vorbis* decoder = nullptr;
    std::string path;   // the file found, "" when none can be opened
    std::string note;   // why there is no music, or what to know about it
};

// The demo's music found with the player's lookup (beside the package, else
// under "music/" there), with its refusal of names that leave the folder, of
// other files than regular ones and of anything but Ogg Vorbis. No decoder (and a note) when
// there is none; a note also when its rate is not 44100 Hz.
MusicSource music_source_open(const Demo* demo, const std::filesystem::path& package);
void music_source_close(MusicSource* source);

// Writes `frames` audio frames of 16-bit stereo at 44100 Hz: the music's
// frame `start` is the WAV's first (a negative start is silence until the
// music begins), silence after the music's end or without a decoder. The
// decoder is read on from where it is. False on a write error.
bool write_wav(const std::filesystem::path& path, stb_vorbis* decoder, int64_t start, uint64_t frames);

#ifndef _WIN32
// `name` on the PATH, as execvp would find it; "" when there is none.
std::string find_program(const char* name);

struct Encoder {
    pid_t pid = -1;
    int pipe_fd = -1;   // ffmpeg's standard input
};

// ffmpeg's arguments: raw RGB frames of the size and rate on standard input
// (rows bottom first), the WAV when `with_audio`, H.264 + AAC into an MP4 at
// `video`, bit-exact so that equal input gives an equal file.
std::vector<std::string> encoder_arguments(uint16_t width, uint16_t height, int fps,
                                           const std::filesystem::path& audio, bool with_audio,
                                           const std::filesystem::path& video);
// Starts `program` with the argument vector (no shell: no name becomes a
// command) in its own process group, with a new pipe to its standard input
// (the encoder's pipe_fd). False with a message when it cannot be started.
bool encoder_start(Encoder* encoder, const std::string& program, const std::vector<std::string>& args,
                   std::string* error);
// Closes the pipe (the end of the video) and waits; true when ffmpeg succeeded.
bool encoder_finish(Encoder* encoder);
#endif
