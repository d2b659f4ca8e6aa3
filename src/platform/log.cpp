// The log and fatal error output. Linux: standard output with the C library's
// default buffering. Windows: "demo.log" in the current folder, CR LF line ends,
// flushed after every line; fatal errors in a message box. Failures are also
// reported to the browser build's page.
// Depends on the C library, Windows' message box, and the page (platform/page.h).
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/page.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#endif

namespace {

// The page's names of the failure kinds, in the order of Failure.
constexpr const char* FAILURE_NAMES[] = {"display", "package", "music", "shader", "image"};

#ifdef _WIN32
FILE* log_stream = nullptr;

FILE* log_open() {
    if (log_stream) return log_stream;
    // Create or truncate first, so that each run leaves only its own lines.
    int fd = _open("demo.log", _O_CREAT | _O_TRUNC | _O_WRONLY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    _close(fd);
    log_stream = fopen("demo.log", "wb");
    return log_stream;
}

void log_write(const char* format, va_list args) {
    FILE* out = log_open();
    if (!out) return;   // dropped; the next call tries again
    vfprintf(out, format, args);
    fputs("\r\n", out);
    fflush(out);
}
#else
void log_write(const char* format, va_list args) {
    vfprintf(stdout, format, args);
    fputc('\n', stdout);
}
#endif

// A failure's line as text (failures are few: the allocation does not matter).
std::string failure_text(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return text;
}

void failure_report(Failure kind, bool stops, const std::string& line) {
    page_failure(FAILURE_NAMES[static_cast<int>(kind)], stops, line.c_str());
}

}  // namespace

void log_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_write(format, args);
    va_end(args);
}

void log_failure(Failure kind, bool stops, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = failure_text(format, args);
    va_end(args);
    log_line("%s", line.c_str());
    failure_report(kind, stops, line);
}

void log_failure_stderr(Failure kind, bool stops, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = failure_text(format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", line.c_str());
    failure_report(kind, stops, line);
}

void show_error(const char* text) {
#ifdef _WIN32
    MessageBoxA(nullptr, text, "Error", MB_OK);
#else
    puts(text);
#endif
    failure_report(Failure::display, true, text);
}
