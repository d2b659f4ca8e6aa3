// Music streaming: the demo's Ogg Vorbis file decoded on a buffer thread and
// played through the SDL audio device. Depends on SDL2 and stb_vorbis.
#pragma once
#include <cstdint>

// 0 = music ready and paused (audio_unpause starts it); non-zero = no music.
// `file` is a 32-byte name field, terminated only when shorter. It is looked
// up in `folder` (the package's folder: "" for the current one, else a path
// ending in a separator), then in "music/" there.
int music_start(const char* file, const char* folder = "");
// Pauses and closes the audio device, ends the buffer thread, releases the decoder.
void music_stop();

// What the audio callback has seen since music_start, for tests and measurements.
struct MusicStats {
    uint32_t queued_bytes;          // queued in the ring right now
    uint32_t lowest_queued_bytes;   // lowest queue a callback found (before taking)
    uint32_t requests;              // callbacks run
    uint32_t starved_requests;      // callbacks that found too little and played silence
};
MusicStats music_stats();
