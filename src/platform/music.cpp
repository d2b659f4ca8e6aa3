// Music streaming. The file is never loaded whole: the "AudioBufferThread"
// decodes ahead with stb_vorbis into the ring every 17 ms, and the SDL audio
// callback copies out of it (platform/music_ring). The device opens paused;
// the playback loop unpauses it at the music's offset. The browser build has
// no threads: there the playback loop pumps the decoding once a frame
// (music_pump), as does each audio request; the shell has the page fetch the
// file first.
// Depends on SDL2 (audio, threads, delays), stb_vorbis, the music file's
// name checks (platform/music_file) and the log.
#include "platform/music.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/music_file.h"
#include "platform/music_ring.h"

namespace {

constexpr int MUSIC_READY = 0;
constexpr int MUSIC_UNAVAILABLE = 1;
constexpr int AUDIO_RATE = MUSIC_SAMPLE_RATE;
constexpr int AUDIO_CHANNELS = 2;
constexpr uint32_t AUDIO_FRAME_BYTES = 4;   // 16-bit stereo
constexpr uint16_t AUDIO_REQUEST_FRAMES = MUSIC_REQUEST_BYTES / AUDIO_FRAME_BYTES;
#ifdef __EMSCRIPTEN__
// Passes one pump may make: enough to fill the whole ring from empty in the
// largest chunks, so a slow frame never leaves the callback short.
constexpr uint32_t PUMP_PASSES_MAX = MUSIC_RING_BYTES / MUSIC_MIN_FREE;
#else
constexpr uint32_t BUFFER_PASS_MS = 17;
#endif

struct MusicState {
    MusicRing ring;
    std::atomic<bool> running;
    bool started;         // music_start succeeded; music_stop has work to do
    bool is_ogg;
    stb_vorbis* decoder;  // owns the file; buffer thread only while running
    bool stream_ended;    // buffer thread only: the decoder gave its last samples
    SDL_Thread* thread;
    std::atomic<uint32_t> lowest_queued;   // written by the callback only
    std::atomic<uint32_t> requests;
    std::atomic<uint32_t> starved;
};

MusicState music;

// The name in the package's folder, then under "music/" there; logs why when
// there is no file.
FILE* open_music_file(const char* folder, const char* name) {
    FILE* file = nullptr;
    switch (music_file_open(folder, name, &file)) {
    case MusicFileResult::opened: return file;
    case MusicFileResult::outside:
        log_failure(Failure::music, false, "Error: music file %s is outside the demo's folder!", name);
        break;
    case MusicFileResult::not_regular:
        log_failure(Failure::music, false, "Error: music file %s is not a regular file!", name);
        break;
    case MusicFileResult::missing: log_failure(Failure::music, false, "Error: cannot open %s!", name); break;
    }
    return nullptr;
}

// Only Ogg Vorbis plays. Takes the file: on failure it is closed.
stb_vorbis* open_decoder(FILE* file, const char* name) {
    if (!music_file_is_ogg(file)) {
        std::fclose(file);
        log_failure(Failure::music, false, "Error: music file %s is not an Ogg file!", name);
        return nullptr;
    }
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_file(file, 1, &error, nullptr);   // closes the file when closed
    if (!decoder) {   // a failed open has already closed the file (close-on-free)
        log_failure(Failure::music, false, "Error: cannot decode music file %s (stb_vorbis error %d)!", name, error);
    }
    return decoder;
}

// Fills `bytes` of the ring with decoded sound, silence after the stream's end.
// A damaged page ends the stream too: the decoder is not asked again.
void decode_into(uint8_t* out, uint32_t bytes) {
    if (bytes == 0) return;
    uint32_t filled = 0;
    if (!music.stream_ended) {
        const int frames = stb_vorbis_get_samples_short_interleaved(
            music.decoder, AUDIO_CHANNELS, reinterpret_cast<short*>(out), static_cast<int>(bytes / 2));
        filled = static_cast<uint32_t>(std::max(frames, 0)) * AUDIO_FRAME_BYTES;
        if (filled < bytes) music.stream_ended = true;
    }
    std::memset(out + filled, 0, bytes - filled);
}

// One chunk decoded into the ring; false when the ring had no room.
bool buffer_pass() {
    const RingChunk chunk = music_ring_claim(&music.ring);
    if (chunk.length == 0) return false;
    const RingSpan span = ring_split(chunk.position, chunk.length);
    decode_into(music.ring.bytes + chunk.position, span.first);
    decode_into(music.ring.bytes, span.second);
    music_ring_commit(&music.ring, chunk);
    return true;
}

#ifndef __EMSCRIPTEN__
int SDLCALL buffer_thread(void*) {
    while (music.running.load(std::memory_order_acquire)) {
        SDL_Delay(BUFFER_PASS_MS);
        buffer_pass();
    }
    return 0;
}
#endif

void SDLCALL audio_callback(void*, Uint8* stream, int length) {
#ifdef __EMSCRIPTEN__
    // One thread in the browser: when the page was held up for longer than
    // the ring lasts, its audio requests come in a burst before the next
    // frame's pump, so each tops the ring up first.
    music_pump();
#endif
    const uint32_t request = static_cast<uint32_t>(length);
    const uint32_t queued = music_ring_take(&music.ring, stream, request);
    // Single writer: plain load and store are enough for the figures.
    music.requests.store(music.requests.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (queued < music.lowest_queued.load(std::memory_order_relaxed))
        music.lowest_queued.store(queued, std::memory_order_relaxed);
    if (!ring_callback_takes(queued, request))
        music.starved.store(music.starved.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void release_decoder() {
    if (music.is_ogg && music.decoder) stb_vorbis_close(music.decoder);   // closes the file too
    music.decoder = nullptr;
    music.is_ogg = false;
}

}  // namespace

int music_start(const char* file, const char* folder) {
    return music_start_at(file, 0, folder);
}

int music_start_at(const char* file, uint32_t from_ms, const char* folder) {
    if (!file || !file[0] || music.started) return MUSIC_UNAVAILABLE;
    char name[MUSIC_NAME_BYTES + 1] = {};
    std::memcpy(name, file, strnlen(file, MUSIC_NAME_BYTES));   // a full field has no terminator

#ifdef _WIN32
    _putenv("SDL_AUDIODRIVER=directsound");
#endif
    SDL_Init(SDL_INIT_AUDIO);

    FILE* stream = open_music_file(folder, name);
    music.decoder = stream ? open_decoder(stream, name) : nullptr;
    if (!music.decoder) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MUSIC_UNAVAILABLE;
    }
    music.is_ogg = true;
    music.stream_ended = false;
    if (from_ms > 0) {
        // A point past the end leaves the decoder at its end: silence follows.
        const uint64_t rate = stb_vorbis_get_info(music.decoder).sample_rate;
        const uint64_t sample = rate * from_ms / MS_PER_SECOND;
        if (sample > static_cast<uint64_t>(INT32_MAX) || !stb_vorbis_seek(music.decoder, static_cast<unsigned>(sample)))
            music.stream_ended = true;
    }

    music_ring_reset(&music.ring);
    music.lowest_queued.store(MUSIC_RING_BYTES, std::memory_order_relaxed);
    music.requests.store(0, std::memory_order_relaxed);
    music.starved.store(0, std::memory_order_relaxed);

    // No obtained format: SDL converts whatever the device wants from this one.
    SDL_AudioSpec wanted{};
    wanted.freq = AUDIO_RATE;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = AUDIO_CHANNELS;
    wanted.samples = AUDIO_REQUEST_FRAMES;
    wanted.callback = audio_callback;
    wanted.userdata = nullptr;
    if (SDL_OpenAudio(&wanted, nullptr) != 0) {
        log_failure_stderr(Failure::music, false, "Couldn't open audio: %s", SDL_GetError());
        release_decoder();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MUSIC_UNAVAILABLE;
    }

    music.running.store(true, std::memory_order_release);
#ifdef __EMSCRIPTEN__
    music.thread = nullptr;   // music_pump decodes
    music_pump();
#else
    music.thread = SDL_CreateThread(buffer_thread, "AudioBufferThread", nullptr);
    if (!music.thread) {
        log_failure(Failure::music, false, "Error: cannot start the music thread!");
        music.running.store(false, std::memory_order_release);
        SDL_CloseAudio();
        release_decoder();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MUSIC_UNAVAILABLE;
    }
#endif
    music.started = true;
    return MUSIC_READY;   // the device stays paused until audio_unpause
}

void music_stop() {
    if (!music.started) return;
    SDL_PauseAudio(1);
    // The thread may be asleep or decoding: joining waits for it to leave its
    // loop, after which nothing else touches the decoder.
    music.running.store(false, std::memory_order_release);
    if (music.thread) SDL_WaitThread(music.thread, nullptr);
    music.thread = nullptr;
    SDL_CloseAudio();   // no callback runs after this
    release_decoder();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    music.started = false;
}

MusicStats music_stats() {
    const uint32_t read = music.ring.read.load(std::memory_order_acquire);
    const uint32_t write = music.ring.write.load(std::memory_order_acquire);
    return MusicStats{ring_queued_bytes(read, write), music.lowest_queued.load(std::memory_order_relaxed),
                      music.requests.load(std::memory_order_relaxed),
                      music.starved.load(std::memory_order_relaxed)};
}

void music_pump() {
#ifdef __EMSCRIPTEN__
    if (!music.running.load(std::memory_order_acquire)) return;
    for (uint32_t pass = 0; pass < PUMP_PASSES_MAX && buffer_pass(); ++pass) {
    }
#endif
}
