// A record's fixed-size name field (zero-padded, not terminated when full)
// as a string.
#pragma once
#include <cstddef>
#include <string>

inline std::string fixed_name(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}
