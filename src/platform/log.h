// The log: standard output on Linux, "demo.log" (CR LF, flushed per line) on
// Windows. Failures are logged through log_failure, which also tells the page
// that hosts the browser build (platform/page.h) what failed.
#pragma once
#include <cstdint>

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What a failure concerns: the display or its GL context, the package, the
// music, a shader program, an image.
enum class Failure : uint8_t { display, package, music, shader, image };
// A failure's line, logged as log_line logs it and reported to the page with
// its kind and whether the run stops because of it (the page keeps a failure
// that stops the run on screen; the others only mark its log).
void log_failure(Failure kind, bool stops, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The same, written to standard error instead of the log.
void log_failure_stderr(Failure kind, bool stops, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Fatal start-up errors (a message box on Windows): display failures that
// stop the run.
void show_error(const char* text);
