// The browser page's query text (page_choices_parse) on any bytes: what it
// reads must be choices the player can run with, and a pair it does not know
// put in front must change nothing (pairs are read one by one).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/page_choices.h"

namespace {

constexpr uint32_t PAGE_SIZE_MAX = 16384;   // the reader's bound on a canvas side
constexpr uint8_t ALWAYS_ON = PLAYER_SHADERS | PLAYER_VBO;
constexpr uint8_t KNOWN_FLAGS = ALWAYS_ON | PLAYER_ANTIALIAS | PLAYER_MUSIC;

bool same(const PageChoices& a, const PageChoices& b) {
    return a.settings.width == b.settings.width && a.settings.height == b.settings.height &&
           std::memcmp(&a.settings.aspect, &b.settings.aspect, sizeof a.settings.aspect) == 0 &&
           a.settings.flags == b.settings.flags && a.start_ms == b.start_ms && a.paused == b.paused;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Terminated, as the page hands it over; a zero byte ends the text there.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PageChoices choices = page_choices_parse(text.c_str());
    const PlayerSettings& settings = choices.settings;
    const bool sized = settings.width != 0 && settings.height != 0;
    const bool desktop = settings.width == 0 && settings.height == 0;
    if (!(sized || desktop) || settings.width > PAGE_SIZE_MAX || settings.height > PAGE_SIZE_MAX) std::abort();
    if (!std::isfinite(settings.aspect) || settings.aspect < 0.0f || (sized && settings.aspect == 0.0f)) std::abort();
    if ((settings.flags & ALWAYS_ON) != ALWAYS_ON || (settings.flags & ~KNOWN_FLAGS) != 0) std::abort();
    if (choices.start_ms > PAGE_START_LIMIT_MS) std::abort();
    if (!same(choices, page_choices_parse(("unknown=1&" + text).c_str()))) std::abort();
    return 0;
}
