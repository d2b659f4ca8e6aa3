// Music streaming: the demo's Ogg Vorbis file decoded on a buffer thread and
// played through the SDL audio device. Depends on SDL2 and stb_vorbis.
#pragma once

// 0 = music ready and paused (audio_unpause starts it); non-zero = no music.
int music_start(const char* file);
// Closes the audio device and releases the decoder.
void music_stop();
