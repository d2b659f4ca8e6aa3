// The shared lookup tables, built once per program as the player builds them
// before loading: for tests and benchmarks that generate without loading a
// document. Header only, so the benchmarks use it too.
#pragma once
#include "gen/tables.h"

inline void ensure_tables() {
    static const bool ready = [] {
        tables_init();
        return true;
    }();
    (void)ready;
}
