// The tool's files: reading one whole, the one way a result is written (a
// temporary file beside it, renamed into place, removed if a signal ends the
// run), bytes in memory read as a file, and where a source's music is looked
// for. Depends on the C library, POSIX file calls, core/interrupt and the
// player's package folder rule (storage/package.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// False with a message naming the file when it cannot be read (or is a folder).
bool read_whole_file(const std::string& path, std::vector<uint8_t>* out, std::string* error);

// Writes bytes to path through a temporary file in the same folder that is
// renamed into place, so a failure leaves no partial file. The result gets
// the permissions a plain new file would get, or `mode`'s (the file it
// replaces keeps its own) when that is 0 or more.
bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error,
                           int mode = -1);

// The folder made when missing (`created` says whether this call made it);
// false with a message when it is something else, cannot be made or files
// cannot be made in it.
bool output_folder_ready(const std::string& folder, std::string* error, bool* created = nullptr);

// The folder the music of a package file (`is_folder` false) or of a content
// folder is looked for in, as music_file_open takes it: the package's folder
// part as the player takes it (package_folder), or the content folder itself
// ending in a separator.
std::string music_folder_of(const std::string& source, bool is_folder);

// The bytes as a read-only stream (null when it cannot be made); the bytes
// must outlive it. A temporary file where the C library has no memory streams.
FILE* memory_stream(std::vector<uint8_t>* bytes);
