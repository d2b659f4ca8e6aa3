// The browser build's calls into its page (web/index.html): the music's
// download from the player's places, failures and shown frames. Compiled in
// the browser build only.
// Depends on the Emscripten runtime and the music file's places
// (platform/music_file.h).
#ifdef __EMSCRIPTEN__
#include "platform/page.h"

#include <emscripten.h>

#include <string>

#include "platform/music_file.h"

namespace {

// Starts the download of the first of `count` paths the server has, into the
// file system at the same relative path (folders made first), as a promise
// the page keeps in Module.tavMusicFetch; a path the server does not have, or
// a network error, moves on to the next.
EM_JS(void, page_music_fetch_places, (const char* const* paths, int count), {
    const places = [];
    for (let i = 0; i < count; ++i) places.push(UTF8ToString(HEAPU32[(paths >> 2) + i]));
    if (Module.tavMusicFetching) Module.tavMusicFetching(places);
    Module.tavMusicFetch = (async () => {
        for (const path of places) {
            try {
                const response = await fetch(path.split('/').map(encodeURIComponent).join('/'));
                if (!response.ok) continue;
                const bytes = new Uint8Array(await response.arrayBuffer());
                for (let at = path.indexOf('/'); at > 0; at = path.indexOf('/', at + 1)) {
                    try { FS.mkdir(path.substring(0, at)); } catch (e) { /* already there */ }
                }
                FS.writeFile(path, bytes, { canOwn: true });
                if (Module.tavMusicFetched) Module.tavMusicFetched(path);
                return;
            } catch (e) {
                /* a network error: the next place, else the file stays absent and the player says so */
            }
        }
        if (Module.tavMusicFetched) Module.tavMusicFetched(null);
    })();
});

EM_ASYNC_JS(void, page_music_fetch_end, (), {
    if (Module.tavMusicWaiting) Module.tavMusicWaiting();
    if (Module.tavMusicFetch) await Module.tavMusicFetch;
});

EM_JS(void, page_failure_report, (const char* kind, int stops, const char* line), {
    if (Module.tavFailure) Module.tavFailure(UTF8ToString(kind), stops !== 0, UTF8ToString(line));
});

}  // namespace

void page_music_fetch(const char* folder, const char* name) {
    if (!music_name_stays_inside(name)) return;   // music_file_open refuses it and says so
    std::string places[MUSIC_PLACES];
    const char* paths[MUSIC_PLACES];
    for (int place = 0; place < MUSIC_PLACES; ++place) {
        places[place] = music_file_place(folder, name, place);
        paths[place] = places[place].c_str();
    }
    page_music_fetch_places(paths, MUSIC_PLACES);
}

void page_music_wait() {
    page_music_fetch_end();
}

void page_failure(const char* kind, bool stops, const char* line) {
    page_failure_report(kind, stops ? 1 : 0, line);
}

void page_frame_shown(const PageFrame& frame) {
    EM_ASM({
        if (Module.tavFrameShown) Module.tavFrameShown($0, $1, $2, $3);
    }, frame.music_requests, frame.music_starved, frame.music_lowest_queued, frame.music_on ? 1 : 0);
}
#endif
