// Finding the demo's music file. The name comes from a downloaded document:
// it may only name a regular file in the demo's folder or below it. Shared by
// the player's music streaming and the author's tool (video capture).
// Depends on the C library and POSIX open/fstat only.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr size_t MUSIC_NAME_BYTES = 32;   // the document's fixed name field

// False for an absolute name, a drive letter or any ".." part.
bool music_name_stays_inside(const char* name);

enum class MusicFileResult { opened, outside, not_regular, missing };

// Opens `folder` + name, else `folder` + "music/" + name, read-only and only
// when it is a regular file (a FIFO or a device could block or never end).
// `folder` is "" for the current directory, else a path ending in '/'.
MusicFileResult music_file_open(const char* folder, const char* name, FILE** out);

// Whether the open file begins with "Ogg"; the file is rewound when it does.
bool music_file_is_ogg(FILE* file);
