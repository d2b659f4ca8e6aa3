/*
 * Turns a demo's music and a capture's frames into a video file. The demo's Ogg music is opened as
 * a stb_vorbis decoder, and write_wav decodes a range of it into 16-bit PCM WAV, padding with
 * silence before the music starts and after it ends; music_source_close then frees the decoder. On
 * POSIX, find_program locates ffmpeg on PATH and encoder_arguments builds its command line.
 * encoder_start spawns ffmpeg reading raw frames from a pipe, and encoder_finish closes that pipe
 * and waits for ffmpeg's exit status.
 */
#include "capture/capture_media.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "demo/demo.h"
#include "platform/music_file.h"

#ifndef _WIN32
// The process's environment, passed to ffmpeg unchanged by posix_spawn.
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

// Audio is decoded and written this many frames at a time, where a frame holds one sample per
// channel.
constexpr uint32_t AUDIO_CHUNK_FRAMES = 4096;
#ifndef _WIN32
// x264's speed against file size at the same quality (CRF): the encoder is
// most of a capture's cost, and a faster preset keeps the picture the same.
constexpr const char* VIDEO_PRESET = "veryfast";
constexpr const char* VIDEO_QUALITY = "18";   // CRF: visually lossless for most material
#endif

// Little-endian, as WAV requires: 0x12345678 is stored as 78 56 34 12.
void put_u32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_u16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

MusicSource music_source_open(const Demo* demo, const fs::path& package) {
    MusicSource source;
    char name[MUSIC_NAME_BYTES + 1] = {};
    // music_file may fill all MUSIC_NAME_BYTES with no terminator, so strnlen bounds the copy and
    // the extra zeroed byte ends the string.
    std::memcpy(name, demo->music_file, strnlen(demo->music_file, MUSIC_NAME_BYTES));
    if (!name[0]) {
        source.note = "the demo names no music";
        return source;
    }
    FILE* file = nullptr;
    std::string found;
    switch (music_file_open(music_folder_of(package.string(), false).c_str(), name, &file, &found)) {
    case MusicFileResult::opened: source.path = found; break;
    case MusicFileResult::outside:
        source.note = std::string("music file ") + name + " is outside the demo's folder";
        return source;
    case MusicFileResult::not_regular:
        source.note = std::string("music file ") + name + " is not a regular file";
        return source;
    case MusicFileResult::missing:
        source.note = std::string("cannot open music file ") + name + " beside the package or in music/";
        return source;
    }
    // The decoder has not taken the file yet, so it is closed here.
    if (!music_file_is_ogg(file)) {
        std::fclose(file);
        source.note = std::string("music file ") + name + " is not an Ogg file";
        return source;
    }
    int error = 0;
    source.decoder = stb_vorbis_open_file(file, 1, &error, nullptr);   // closes the file when closed
    if (!source.decoder) {
        source.note = std::string("cannot decode music file ") + name + " (stb_vorbis error " +
                      std::to_string(error) + ")";
        return source;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(source.decoder);
    // A different rate is only noted; the decoder is still returned and used.
    if (info.sample_rate != CAPTURE_AUDIO_RATE)
        source.note = std::string("music file ") + name + " is " + std::to_string(info.sample_rate) +
                      " Hz; it is taken as 44100 Hz, as the player plays it";
    return source;
}

bool write_wav(const fs::path& path, stb_vorbis* decoder, int64_t start, uint64_t frames) {
    FILE* out = std::fopen(path.string().c_str(), "wb");
    if (!out) return false;
    const uint64_t data_bytes = frames * CAPTURE_AUDIO_FRAME_BYTES;
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // The RIFF size is the file size less 8, that is 36 header bytes plus the data. After it come
    // a 16-byte fmt chunk holding format 1, channels, rate, bytes per second, bytes per frame and
    // 16 bits per sample, then the data chunk.
    put_u32(header + 4, static_cast<uint32_t>(36 + data_bytes));
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);   // PCM
    put_u16(header + 22, CAPTURE_AUDIO_CHANNELS);
    put_u32(header + 24, CAPTURE_AUDIO_RATE);
    put_u32(header + 28, CAPTURE_AUDIO_RATE * CAPTURE_AUDIO_FRAME_BYTES);
    put_u16(header + 32, CAPTURE_AUDIO_FRAME_BYTES);
    put_u16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, static_cast<uint32_t>(data_bytes));
    bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;

    std::vector<short> chunk(AUDIO_CHUNK_FRAMES * CAPTURE_AUDIO_CHANNELS);
    // With no decoder, the whole range is silence.
    bool ended = decoder == nullptr;
    // The music before the range is decoded and dropped: exact to the sample.
    for (int64_t skip = start; skip > 0 && !ended;) {
        // A start of 5000 decodes 4096 frames and then 904, dropping both; a short read means the
        // music ended before the range began.
        const int want = static_cast<int>(std::min<int64_t>(skip, AUDIO_CHUNK_FRAMES));
        const int got = stb_vorbis_get_samples_short_interleaved(decoder, CAPTURE_AUDIO_CHANNELS, chunk.data(),
                                                                 want * static_cast<int>(CAPTURE_AUDIO_CHANNELS));
        if (got < want) ended = true;
        skip -= want;
    }
    // A negative start writes that many silent frames first: a start of -100 writes 100 zero
    // frames, then decoding begins at the music's first sample.
    uint64_t silence = start < 0 ? static_cast<uint64_t>(-start) : 0;
    for (uint64_t done = 0; ok && done < frames;) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(frames - done, AUDIO_CHUNK_FRAMES));
        uint32_t got = 0;
        if (silence > 0) {
            const uint32_t quiet = static_cast<uint32_t>(std::min<uint64_t>(silence, want));
            std::fill(chunk.begin(), chunk.begin() + quiet * CAPTURE_AUDIO_CHANNELS, 0);
            silence -= quiet;
            ok = std::fwrite(chunk.data(), CAPTURE_AUDIO_FRAME_BYTES, quiet, out) == quiet;
            done += quiet;
            continue;
        }
        if (!ended) {
            const int n = stb_vorbis_get_samples_short_interleaved(decoder, CAPTURE_AUDIO_CHANNELS, chunk.data(),
                                                                   static_cast<int>(want * CAPTURE_AUDIO_CHANNELS));
            // The count is in frames per channel, and a negative return is taken as 0.
            got = static_cast<uint32_t>(std::max(n, 0));
            if (got < want) ended = true;   // the end, or a damaged page: silence from here, as in the player
        }
        // Whatever the decoder did not supply is zeroed, so the WAV always holds exactly `frames`
        // frames.
        std::fill(chunk.begin() + got * CAPTURE_AUDIO_CHANNELS, chunk.begin() + want * CAPTURE_AUDIO_CHANNELS, 0);
        ok = std::fwrite(chunk.data(), CAPTURE_AUDIO_FRAME_BYTES, want, out) == want;
        done += want;
    }
    return std::fclose(out) == 0 && ok;
}

void music_source_close(MusicSource* source) {
    if (source->decoder) stb_vorbis_close(source->decoder);   // closes the file too
    source->decoder = nullptr;
}

#ifndef _WIN32
// Splits PATH on colons and treats an empty entry as the current folder. Because the loop runs
// while begin <= size, "/usr/bin:" tries /usr/bin/name and then ./name, and an unset PATH tries
// only ./name. Returns the first regular executable file found, or "".
std::string find_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(begin, end - begin);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return "";
}

bool encoder_start(Encoder* encoder, const std::string& program, const std::vector<std::string>& args,
                   std::string* error) {
    int fds[2];
    // O_CLOEXEC keeps the write end out of ffmpeg; if ffmpeg held it, closing ours would never
    // give ffmpeg end of input.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);   // dup2 clears close-on-exec
    // Its own process group: Ctrl-C reaches only the capture, which then
    // closes the pipe so that ffmpeg ends by itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 puts the child in a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so program must be a path, such as the one find_program
    // returns. It returns an error number rather than setting errno.
    const int spawned = posix_spawn(&encoder->pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With its read end dropped here, ffmpeg is the pipe's only reader, so once ffmpeg exits,
    // writes no longer succeed.
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        encoder->pid = -1;
        *error = "cannot start " + program + ": " + std::strerror(spawned);
        return false;
    }
    encoder->pipe_fd = fds[1];
    return true;
}

bool encoder_finish(Encoder* encoder) {
    // Closing the pipe first lets ffmpeg see end of input and finish the file before it is waited
    // for.
    if (encoder->pipe_fd >= 0) close(encoder->pipe_fd);
    encoder->pipe_fd = -1;
    if (encoder->pid < 0) return false;
    int status = 0;
    while (waitpid(encoder->pid, &status, 0) < 0 && errno == EINTR) {}
    encoder->pid = -1;
    // Succeeds only on a normal exit with status 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> encoder_arguments(uint16_t width, uint16_t height, int fps, const fs::path& audio,
                                           bool with_audio, const fs::path& video) {
    // Input 0 is raw packed RGB from stdin: 1920 by 1080 at 60 fps gives -video_size 1920x1080
    // -framerate 60. The leading "ffmpeg" is only argv[0], because encoder_start's program chooses
    // the binary.
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-y",
                                  "-f", "rawvideo", "-pixel_format", "rgb24",
                                  "-video_size", std::to_string(width) + "x" + std::to_string(height),
                                  "-framerate", std::to_string(fps), "-i", "pipe:0"};
    // The file: prefix keeps a path containing a colon from being read as a protocol name.
    if (with_audio) a.insert(a.end(), {"-f", "wav", "-i", "file:" + audio.string()});
    // Rows arrive bottom first, as OpenGL reads them.
    a.insert(a.end(), {"-map", "0:v", "-vf", "vflip", "-c:v", "libx264", "-preset", VIDEO_PRESET, "-crf", VIDEO_QUALITY,
                       "-pix_fmt", "yuv420p"});
    // The -map options keep only input 0's video and input 1's audio.
    if (with_audio) a.insert(a.end(), {"-map", "1:a", "-c:a", "aac", "-b:a", "192k"});
    // Bit-exact: no encoder version or time stamps, so equal input gives an equal file.
    a.insert(a.end(), {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-movflags",
                       "+faststart", "-f", "mp4", "file:" + video.string()});
    return a;
}
#endif
