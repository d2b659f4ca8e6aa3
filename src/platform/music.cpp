// Stand-in music streaming: nothing is played yet. music_start reports "no
// music" silently, so the player runs the demo without sound.
#include "platform/music.h"

namespace {
constexpr int MUSIC_UNAVAILABLE = 1;
}

int music_start(const char* file) {
    (void)file;
    return MUSIC_UNAVAILABLE;
}

void music_stop() {}
