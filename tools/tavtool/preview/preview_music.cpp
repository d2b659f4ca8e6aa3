// The preview's sound: one SDL audio device whose callback decodes straight
// from stb_vorbis. Seeking and swapping the decoder happen under the device
// lock, so the callback never sees a decoder half-moved. Decoding in the
// callback is fine for an author's tool: a 48 kHz stereo stream decodes
// far faster than real time, and the callback allocates nothing.
#include "preview/preview_music.h"

#include "platform/clock.h"
#include "platform/music.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

constexpr int DEFAULT_RATE = MUSIC_SAMPLE_RATE;   // until a file says otherwise
constexpr int AUDIO_CHANNELS = 2;
constexpr int FRAME_BYTES = 4;             // 16-bit stereo
constexpr uint16_t REQUEST_FRAMES = 2048;  // about 46 ms a callback

void SDLCALL music_callback(void* userdata, Uint8* stream, int length) {
    PreviewMusic* music = static_cast<PreviewMusic*>(userdata);
    int64_t frames = length / FRAME_BYTES;
    uint8_t* out = stream;
    if (music->silence_frames > 0) {
        const int64_t quiet = std::min(frames, music->silence_frames);
        std::memset(out, 0, size_t(quiet) * FRAME_BYTES);
        music->silence_frames -= quiet;
        out += quiet * FRAME_BYTES;
        frames -= quiet;
    }
    int got = 0;
    if (frames > 0 && music->decoder && !music->ended) {
        got = stb_vorbis_get_samples_short_interleaved(music->decoder, AUDIO_CHANNELS, reinterpret_cast<short*>(out),
                                                       int(frames * AUDIO_CHANNELS));
        got = std::max(got, 0);
        if (got < frames) music->ended = true;
    }
    std::memset(out + int64_t(got) * FRAME_BYTES, 0, size_t(frames - got) * FRAME_BYTES);
}

// A paused device at `rate` feeding from `music`; 0 when none opens.
uint32_t open_device(PreviewMusic* music, int rate) {
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = AUDIO_CHANNELS;
    wanted.samples = REQUEST_FRAMES;
    wanted.callback = music_callback;
    wanted.userdata = music;
    // No changes allowed: SDL converts to whatever the device wants.
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
}

}  // namespace

bool preview_music_open_device(PreviewMusic* music, std::string* error) {
    *music = PreviewMusic{};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = std::string("no sound: ") + SDL_GetError();
        return false;
    }
    music->rate = DEFAULT_RATE;
    music->device = open_device(music, music->rate);
    if (music->device == 0) {
        *error = std::string("no sound: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        music->rate = 0;
        return false;
    }
    return true;
}

bool preview_music_load(PreviewMusic* music, const std::string& path, std::string* error) {
    stb_vorbis* decoder = nullptr;
    bool loaded = true;
    if (!path.empty()) {
        int code = 0;
        decoder = stb_vorbis_open_filename(path.c_str(), &code, nullptr);
        if (!decoder) {
            *error = path + ": not an Ogg Vorbis file the decoder can read (stb_vorbis error " +
                     std::to_string(code) + ")";
            loaded = false;
        }
    }
    const int rate = decoder ? int(stb_vorbis_get_info(decoder).sample_rate) : 0;
    if (music->device && rate > 0 && rate != music->rate) {
        // Closing waits for the callback; the new device starts paused, as
        // the old one is after every load until the next place.
        SDL_CloseAudioDevice(music->device);
        music->device = open_device(music, rate);
        music->rate = rate;
        if (!music->device) {
            *error = std::string("no sound at ") + std::to_string(rate) + " Hz: " + SDL_GetError();
            loaded = false;
        }
    }
    if (music->device) SDL_LockAudioDevice(music->device);
    stb_vorbis* old = music->decoder;
    music->decoder = decoder;
    music->ended = decoder == nullptr;
    if (music->device) SDL_UnlockAudioDevice(music->device);
    if (old) stb_vorbis_close(old);
    return loaded;
}

void preview_music_place(PreviewMusic* music, int64_t music_ms, bool playing) {
    if (!music->device) return;
    SDL_LockAudioDevice(music->device);
    if (music->decoder) {
        if (music_ms < 0) {
            music->silence_frames = -music_ms * music->rate / MS_PER_SECOND;
            music->ended = stb_vorbis_seek_start(music->decoder) == 0;
        } else {
            music->silence_frames = 0;
            const int64_t sample = music_ms * music->rate / MS_PER_SECOND;
            const int64_t length = stb_vorbis_stream_length_in_samples(music->decoder);
            // Past the music's end there is only silence.
            music->ended = sample >= length || stb_vorbis_seek(music->decoder, unsigned(sample)) == 0;
        }
    }
    SDL_UnlockAudioDevice(music->device);
    SDL_PauseAudioDevice(music->device, playing ? 0 : 1);
}

void preview_music_close(PreviewMusic* music) {
    if (music->device) SDL_CloseAudioDevice(music->device);   // no callback runs after this
    if (music->rate) SDL_QuitSubSystem(SDL_INIT_AUDIO);        // a device was opened, maybe since lost
    if (music->decoder) stb_vorbis_close(music->decoder);
    *music = PreviewMusic{};
}
