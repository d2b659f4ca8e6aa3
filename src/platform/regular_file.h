// Opening a file read-only only when it is a regular file: a FIFO or a device
// named by a document or on the command line could block the open or never
// end. Shared by the music lookup and the package named on the command line.
// Depends on the C library and POSIX open/fstat only.
#pragma once
#include <cstdio>

enum class RegularFileResult { opened, not_regular, missing };

// Opens `path` with mode "rb" into `out` when it is a regular file; `out` is
// null otherwise. The open itself never waits for a FIFO's writer.
RegularFileResult regular_file_open(const char* path, FILE** out);
