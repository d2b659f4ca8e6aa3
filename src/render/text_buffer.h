// A growing text buffer for the shader generator: printf-style text appended
// to a heap buffer. Depends on the C library only.
#pragma once
#include <cstddef>

// Appends printf-style text to a heap buffer (malloc/realloc), doubling its
// capacity as needed; a null buffer with capacity 0 starts one. Not
// reentrant (one scratch buffer serves every call).
void text_append_format(char** buffer, size_t* capacity, size_t* length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
