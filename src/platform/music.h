// Music streaming: the demo's Ogg Vorbis file decoded on a buffer thread and
// played through the SDL audio device (decoded from the playback loop in the
// browser build). Depends on SDL2 and stb_vorbis.
#pragma once
#include <cstdint>

// Every music file plays at this rate: none is resampled.
constexpr int MUSIC_SAMPLE_RATE = 44100;

// 0 = music ready and paused (audio_unpause starts it); non-zero = no music.
// `file` is a 32-byte name field, terminated only when shorter. It is looked
// up in `folder` (the package's folder: "" for the current one, else a path
// ending in a separator), then in "music/" there.
int music_start(const char* file, const char* folder = "");
// The same, the music starting `from_ms` into the file (a link into the
// middle of a demo); past its end it plays silence.
int music_start_at(const char* file, uint32_t from_ms, const char* folder = "");
// Pauses and closes the audio device, ends the buffer thread, releases the decoder.
void music_stop();
// The browser build, which has no threads, decodes from the playback loop:
// once a frame this fills the ring. Elsewhere the buffer thread does that and
// this does nothing.
void music_pump();

// What the audio callback has seen since music_start, for tests and measurements.
struct MusicStats {
    uint32_t queued_bytes;          // queued in the ring right now
    uint32_t lowest_queued_bytes;   // lowest queue a callback found (before taking)
    uint32_t requests;              // callbacks run
    uint32_t starved_requests;      // callbacks that found too little and played silence
};
MusicStats music_stats();
