// The browser build's ties to the page that hosts it: files fetched from
// beside the page into the (in-memory) file system, and each shown frame
// reported to the page (its first-frame time, frame rate and the music's
// figures). On the desktop these do nothing.
// Depends on the Emscripten runtime (browser build only).
#pragma once

#ifdef __EMSCRIPTEN__
// Downloads `name`, and "music/" + `name`, from beside the page into the
// current folder and its music/ folder, where the player's own file search
// then finds them. Waits for the downloads (the browser runs meanwhile); a
// file the server does not have is left absent.
void page_fetch_beside(const char* name);
// One demo frame is on screen.
void page_frame_shown();
#else
inline void page_fetch_beside(const char*) {}
inline void page_frame_shown() {}
#endif
