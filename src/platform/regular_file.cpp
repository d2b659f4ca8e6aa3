// Read-only opening of regular files only (see regular_file.h).
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <unistd.h>
#endif

// Sets out to null first, so every failing path leaves it null; Windows checks the type by path
// before opening, other systems check the descriptor already opened.
RegularFileResult regular_file_open(const char* path, FILE** out) {
    *out = nullptr;
#ifdef _WIN32
    struct _stat info;
    if (_stat(path, &info) != 0) return RegularFileResult::missing;
    if (!(info.st_mode & _S_IFREG)) return RegularFileResult::not_regular;
    *out = fopen(path, "rb");
    return *out ? RegularFileResult::opened : RegularFileResult::missing;
#else
    // O_NONBLOCK keeps the open of a FIFO with no writer from waiting; O_CLOEXEC keeps the
    // descriptor from child processes.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return RegularFileResult::missing;
    struct stat info;
    // A failed fstat also counts as not regular.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return RegularFileResult::not_regular;
    }
    *out = fdopen(fd, "rb");
    // A failed fdopen leaves the descriptor open, so it is closed here.
    if (!*out) {
        close(fd);
        return RegularFileResult::missing;
    }
    return RegularFileResult::opened;
#endif
}
