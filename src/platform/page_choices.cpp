// Reading the page's query text into the run's choices. Pure: no allocation,
// no locale, nothing read past the text's terminator.
#include "platform/page_choices.h"

#include <cstring>

#include "platform/clock.h"

namespace {

// A canvas larger than this is taken as absent (the desktop size).
constexpr uint32_t PAGE_SIZE_LIMIT = 16384;
constexpr uint32_t DECIMAL_BASE = 10;
constexpr uint8_t ALWAYS_ON = PLAYER_SHADERS | PLAYER_VBO;
constexpr uint8_t DEFAULT_ON = PLAYER_ANTIALIAS | PLAYER_MUSIC;

// The shapes the launcher offers, as the same floats.
struct AspectName {
    const char* name;
    float aspect;
};
constexpr AspectName ASPECTS[] = {{"4:3", 4.0f / 3.0f}, {"16:9", 16.0f / 9.0f}, {"16:10", 16.0f / 10.0f}};

// One "key=value" pair of the text, as spans.
struct Pair {
    const char* key;
    size_t key_length;
    const char* value;
    size_t value_length;
};

bool is(const char* text, size_t length, const char* word) {
    return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
}

// Decimal digits only; false when empty, not a number or above `limit`.
bool read_whole(const char* text, size_t length, uint32_t limit, uint32_t* out) {
    if (length == 0) return false;
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const uint32_t digit = static_cast<uint32_t>(text[i] - '0');
        if (value > (limit - digit) / DECIMAL_BASE) return false;
        value = value * DECIMAL_BASE + digit;
    }
    *out = value;
    return true;
}

// Seconds with up to three decimals as milliseconds, clamped to the limit;
// false when the text is not such a number.
bool read_seconds(const char* text, size_t length, uint32_t* out_ms) {
    const char* dot = static_cast<const char*>(std::memchr(text, '.', length));
    const size_t whole_length = dot ? static_cast<size_t>(dot - text) : length;
    uint32_t seconds = 0;
    if (whole_length > 0 && !read_whole(text, whole_length, UINT32_MAX, &seconds)) {
        // So many digits that they overflow are still a time past the end.
        for (size_t i = 0; i < whole_length; ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        seconds = PAGE_START_LIMIT_MS / MS_PER_SECOND;
    }
    uint32_t fraction_ms = 0;
    if (dot) {
        const size_t decimals = length - whole_length - 1;
        if (whole_length == 0 && decimals == 0) return false;
        uint32_t scale = MS_PER_SECOND;
        for (size_t i = 0; i < decimals; ++i) {
            const char c = dot[1 + i];
            if (c < '0' || c > '9') return false;
            scale /= DECIMAL_BASE;
            fraction_ms += static_cast<uint32_t>(c - '0') * scale;   // digits past the third add 0
        }
    } else if (whole_length == 0) {
        return false;
    }
    const uint64_t ms = static_cast<uint64_t>(seconds) * MS_PER_SECOND + fraction_ms;
    *out_ms = ms > PAGE_START_LIMIT_MS ? PAGE_START_LIMIT_MS : static_cast<uint32_t>(ms);
    return true;
}

void set_flag(PlayerSettings* settings, uint8_t flag, const Pair& pair) {
    if (is(pair.value, pair.value_length, "1")) settings->flags |= flag;
    if (is(pair.value, pair.value_length, "0")) settings->flags &= static_cast<uint8_t>(~flag);
}

void apply(PageChoices* choices, const Pair& pair) {
    PlayerSettings* settings = &choices->settings;
    uint32_t number = 0;
    if (is(pair.key, pair.key_length, "width")) {
        if (read_whole(pair.value, pair.value_length, PAGE_SIZE_LIMIT, &number)) settings->width = number;
    } else if (is(pair.key, pair.key_length, "height")) {
        if (read_whole(pair.value, pair.value_length, PAGE_SIZE_LIMIT, &number)) settings->height = number;
    } else if (is(pair.key, pair.key_length, "aspect")) {
        if (is(pair.value, pair.value_length, "auto")) settings->aspect = 0.0f;
        for (const AspectName& shape : ASPECTS)
            if (is(pair.value, pair.value_length, shape.name)) settings->aspect = shape.aspect;
    } else if (is(pair.key, pair.key_length, "antialias")) {
        set_flag(settings, PLAYER_ANTIALIAS, pair);
    } else if (is(pair.key, pair.key_length, "music")) {
        set_flag(settings, PLAYER_MUSIC, pair);
    } else if (is(pair.key, pair.key_length, "t")) {
        if (read_seconds(pair.value, pair.value_length, &number)) choices->start_ms = number;
    } else if (is(pair.key, pair.key_length, "paused")) {
        if (is(pair.value, pair.value_length, "1")) choices->paused = true;
        if (is(pair.value, pair.value_length, "0")) choices->paused = false;
    }
}

}  // namespace

PageChoices page_choices_parse(const char* text) {
    PageChoices choices{PlayerSettings{0, 0, 0.0f, ALWAYS_ON | DEFAULT_ON}, 0, false};
    if (!text) return choices;
    const char* cursor = text;
    while (*cursor) {
        const char* end = std::strchr(cursor, '&');
        const size_t length = end ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
        const char* equals = static_cast<const char*>(std::memchr(cursor, '=', length));
        if (equals) {
            const size_t key_length = static_cast<size_t>(equals - cursor);
            apply(&choices, Pair{cursor, key_length, equals + 1, length - key_length - 1});
        }
        cursor += length;
        if (*cursor == '&') ++cursor;
    }
    // The desktop size comes with its own shape: a chosen size without a
    // chosen shape takes width / height, as the launcher does.
    PlayerSettings& settings = choices.settings;
    if (settings.aspect == 0.0f && settings.width != 0 && settings.height != 0)
        settings.aspect = static_cast<float>(settings.width) / static_cast<float>(settings.height);
    if (settings.width == 0 || settings.height == 0) settings.width = settings.height = 0;
    return choices;
}
