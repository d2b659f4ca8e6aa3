// The shader generator's growing text buffer (see text_buffer.h).
#include "render/text_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t FORMAT_SCRATCH_SIZE = 4096;
// Room kept free behind the appended text.
constexpr size_t FORMAT_SLACK = 3;
// A buffer handed over without capacity starts growing from here.
constexpr size_t FORMAT_MIN_CAPACITY = 16;

}  // namespace

void text_append_format(char** buffer, size_t* capacity, size_t* length, const char* format, ...) {
    static char scratch[FORMAT_SCRATCH_SIZE];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int formatted = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (formatted < 0) {  // encoding error: nothing to append
        va_end(again);
        return;
    }
    const size_t text_length = size_t(formatted);
    char* heap = nullptr;
    const char* text = scratch;
    if (text_length + 1 > sizeof scratch) {
        heap = static_cast<char*>(std::malloc(text_length + 1));
        std::vsnprintf(heap, text_length + 1, format, again);
        text = heap;
    }
    va_end(again);

    while (*capacity < *length + text_length + FORMAT_SLACK) {
        const size_t grown = *capacity ? *capacity * 2 : FORMAT_MIN_CAPACITY;
        *buffer = static_cast<char*>(std::realloc(*buffer, grown));
        *capacity = grown;
    }
    std::memcpy(*buffer + *length, text, text_length + 1);
    *length += text_length;
    std::free(heap);
}
