// The log and fatal error output. Linux: standard output with the C library's
// default buffering. Windows: "demo.log" in the current folder, CR LF line ends,
// flushed after every line; fatal errors in a message box.
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

static FILE* log_stream = nullptr;

static FILE* log_open() {
    if (log_stream) return log_stream;
    // Create or truncate first, so that each run leaves only its own lines.
    int fd = _open("demo.log", _O_CREAT | _O_TRUNC | _O_WRONLY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    _close(fd);
    log_stream = fopen("demo.log", "wb");
    return log_stream;
}

void log_line(const char* format, ...) {
    FILE* out = log_open();
    if (!out) return;   // dropped; the next call tries again
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    fputs("\r\n", out);
    fflush(out);
}

void show_error(const char* text) {
    MessageBoxA(nullptr, text, "Error", MB_OK);
}
#else
void log_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fputc('\n', stdout);
}

void show_error(const char* text) {
    puts(text);
}
#endif
