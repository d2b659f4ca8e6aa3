// Finding the demo's music file. The name comes from a downloaded document:
// it may only name a regular file in the demo's folder or below it. Shared by
// the player's music streaming and the author's tool (video capture).
// Depends on the C library and POSIX open/fstat only.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

constexpr size_t MUSIC_NAME_BYTES = 32;   // the document's fixed name field

// False for an absolute name, a drive letter or any ".." part.
bool music_name_stays_inside(const char* name);

enum class MusicFileResult { opened, outside, not_regular, missing };

// The places a music file is looked for, in order: beside the package, then
// in "music/" there. Every reader of the rule (the player, the page, the
// tool's check, preview and capture) goes through these two functions.
constexpr int MUSIC_PLACES = 2;
// `folder` + the place's subfolder + name.
std::string music_file_place(const char* folder, const char* name, int place);

// Opens `folder` + name, else `folder` + "music/" + name, read-only and only
// when it is a regular file (a FIFO or a device could block or never end).
// The second place is tried only when the first holds nothing that can be
// opened; a folder or device there ends the search as not_regular.
// `folder` is "" for the current directory, else a path ending in '/'.
// `path`, when given, receives the place that decided (opened or not_regular).
MusicFileResult music_file_open(const char* folder, const char* name, FILE** out, std::string* path = nullptr);

// Whether the open file begins with "Ogg"; the file is rewound when it does.
bool music_file_is_ogg(FILE* file);
