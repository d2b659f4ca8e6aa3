// The log: standard output on Linux, "demo.log" (CR LF, flushed per line) on Windows.
#pragma once

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show_error(const char* text);   // fatal start-up errors
