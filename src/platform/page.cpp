// The browser build's calls into its page (web/index.html): fetching files
// from beside the page and reporting shown frames with the music's figures.
// Compiled in the browser build only. Depends on the Emscripten runtime and
// the music's figures (platform/music.h).
#ifdef __EMSCRIPTEN__
#include "platform/page.h"

#include <emscripten.h>

#include "platform/music.h"

namespace {

// Fetches `folder` + `name` from beside the page (the name URL-encoded) into
// the file system at the same relative path, making the folder first;
// resolves once the file is written or known to be absent.
EM_ASYNC_JS(void, page_fetch_file, (const char* folder, const char* name), {
    const directory = UTF8ToString(folder);
    const file = UTF8ToString(name);
    try {
        const response = await fetch(directory + file.split('/').map(encodeURIComponent).join('/'));
        if (!response.ok) return;
        const bytes = new Uint8Array(await response.arrayBuffer());
        const path = directory + file;
        for (let at = path.indexOf('/'); at > 0; at = path.indexOf('/', at + 1)) {
            try { FS.mkdir(path.substring(0, at)); } catch (e) { /* already there */ }
        }
        FS.writeFile(path, bytes);
    } catch (e) {
        /* a network error: the file stays absent and the player says so */
    }
});

}  // namespace

void page_fetch_beside(const char* name) {
    page_fetch_file("", name);
    page_fetch_file("music/", name);
}

void page_frame_shown() {
    const MusicStats stats = music_stats();
    EM_ASM({
        if (Module.tavFrameShown) Module.tavFrameShown($0, $1, $2);
    }, stats.requests, stats.starved_requests, stats.lowest_queued_bytes);
}
#endif
