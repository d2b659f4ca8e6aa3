// The music of `tavtool preview`: its own SDL audio device fed by a
// stb_vorbis decoder that the preview owns, so that every seek and pause of
// the preview moves the sound with it. The player's streaming
// (platform/music) is not used: it only plays forward from the start.
// Depends on SDL2 (audio) and stb_vorbis.
#pragma once
#include <cstdint>
#include <string>

struct stb_vorbis;

struct PreviewMusic {
    uint32_t device;          // SDL_AudioDeviceID, 0 = no sound device
    int rate;                 // the device's frames a second: the file's own rate
    stb_vorbis* decoder;      // null = silence; changed under the device lock
    int64_t silence_frames;   // silence still to play before the music (callback's)
    bool ended;               // the decoder gave its last sample (callback's)
};

// Opens the sound device, paused and silent. False (with a message) when
// there is no sound device; the preview then runs silently.
bool preview_music_open_device(PreviewMusic* music, std::string* error);
// Replaces the decoder with one for `path` (empty: none). A file of another
// sample rate than the device's reopens the device at the file's rate, so
// that it plays and seeks at its own speed. False with a message when the
// file is not Ogg Vorbis; the music is then silent.
bool preview_music_load(PreviewMusic* music, const std::string& path, std::string* error);
// Places the sound at `music_ms` milliseconds into the file (negative: that
// much silence first) and plays or pauses it.
void preview_music_place(PreviewMusic* music, int64_t music_ms, bool playing);
void preview_music_close(PreviewMusic* music);
