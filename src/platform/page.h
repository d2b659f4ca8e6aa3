// The browser build's ties to the page that hosts it (web/index.html): the
// music file fetched into the (in-memory) file system from the places the
// player looks in, failures reported with their kind, and each shown frame
// reported with the figures the shell hands over. On the desktop these do
// nothing.
// Depends on the Emscripten runtime (browser build only) and the music file's
// places (platform/music_file.h).
#pragma once
#include <cstdint>

// What the page is told of a shown frame (the shell fills it from the music's
// figures): audio requests so far, those that starved, the lowest queue a
// request found, and whether the run plays music at all.
struct PageFrame {
    uint32_t music_requests;
    uint32_t music_starved;
    uint32_t music_lowest_queued;
    bool music_on;
};

#ifdef __EMSCRIPTEN__
// Starts downloading the music file `name` of the package in `folder` ("" or
// a path ending in '/') and returns at once: the page asks the server for
// each of the player's places (music_file_place) in their order and writes
// the first it has into the file system at the same path. A name that
// reaches outside the folder is not asked for.
void page_music_fetch(const char* folder, const char* name);
// Waits for the download page_music_fetch started (the browser runs
// meanwhile); at once when none was started or it has ended. Afterwards the
// player's own search (music_file_open) finds the file, or says it is missing.
void page_music_wait();
// A failure the player logged: its kind ("display", "package", "music",
// "shader", "image"), whether the run stops, and its line.
void page_failure(const char* kind, bool stops, const char* line);
// One demo frame is on screen.
void page_frame_shown(const PageFrame& frame);
#else
inline void page_music_fetch(const char*, const char*) {}
inline void page_music_wait() {}
inline void page_failure(const char*, bool, const char*) {}
inline void page_frame_shown(const PageFrame&) {}
#endif
