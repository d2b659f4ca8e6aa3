// The window-free half of `tavtool preview`: transport arithmetic, clip
// starts, the demo's end, the music file and the watched files' signature.
// Depends on the timeline and pool records, the compositor's end
// (render/frame), the player's music file lookup, core/files and
// std::filesystem.
#include "preview/preview_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/files.h"
#include "package/content_folder.h"
#include "platform/music_file.h"
#include "render/frame.h"
#include "demo/demo.h"
#include "demo/timeline.h"
#include "storage/pool.h"

namespace {


// The last hundredth that can be shown; an end of 0 gives 0 instead of wrapping the unsigned value
// round.
uint32_t last_time(const Transport* t) { return t->end > 0 ? t->end - 1 : 0; }

// Later advances count from this point, so time spent before a jump, seek or pause is not added
// again.
void anchor(Transport* t, uint64_t now_ms) {
    t->anchor_time = t->time;
    t->anchor_ms = now_ms;
}

bool loop_valid(const Transport* t) { return t->loop_in < t->loop_out; }

}  // namespace

Transport transport_create(uint32_t end, uint64_t now_ms) {
    // Value-initialised: time 0, playing, not looping, in point 0; only the out point and the
    // anchor are set below.
    Transport t{};
    t.end = end;
    t.loop_out = last_time(&t);
    anchor(&t, now_ms);
    return t;
}

TransportJump transport_advance(Transport* t, uint64_t now_ms) {
    if (t->paused) {
        // While paused the anchor follows the clock, so playing on starts from the paused time
        // instead of jumping ahead by the pause.
        anchor(t, now_ms);
        return TRANSPORT_MOVED;
    }
    // Time is recomputed from the anchor on every call, so the milliseconds cut off by the integer
    // division are not lost from frame to frame.
    const uint64_t elapsed = (now_ms - t->anchor_ms) / MS_PER_TIME_UNIT;
    const uint64_t time = t->anchor_time + elapsed;
    // The loop wraps only when this step crosses the out point from at or before it; a time
    // already past the out point, after a seek there, plays on to the end.
    if (t->looping && loop_valid(t) && t->time <= t->loop_out && time > t->loop_out) {
        t->time = t->loop_in;
        anchor(t, now_ms);
        return TRANSPORT_LOOPED;
    }
    // The end pauses on the last hundredth and re-anchors, so the following advances return
    // TRANSPORT_MOVED while paused.
    if (time >= last_time(t)) {
        t->time = last_time(t);
        t->paused = true;
        anchor(t, now_ms);
        return TRANSPORT_ENDED;
    }
    t->time = static_cast<uint32_t>(time);
    return TRANSPORT_MOVED;
}

void transport_seek(Transport* t, int64_t time, uint64_t now_ms) {
    // Clamped as a signed value before narrowing: a negative seek gives 0, a seek past the end
    // gives end - 1.
    t->time = static_cast<uint32_t>(std::clamp<int64_t>(time, 0, last_time(t)));
    anchor(t, now_ms);
}

void transport_set_paused(Transport* t, bool paused, uint64_t now_ms) {
    // Playing on from the end starts again from the beginning.
    if (!paused && t->time >= last_time(t)) t->time = 0;
    t->paused = paused;
    anchor(t, now_ms);
}

void transport_set_end(Transport* t, uint32_t end, uint64_t now_ms) {
    // Taken before `end` changes: an out point sitting at the old end follows the new end, e.g.
    // end 1000 to 2000 moves an out point of 999 to 1999.
    const bool out_was_end = t->loop_out >= last_time(t);
    t->end = end;
    const uint32_t last = last_time(t);
    if (out_was_end || t->loop_out > last) t->loop_out = last;
    if (t->loop_in > last) t->loop_in = 0;
    // Seeking to the current time clamps it into the new length and re-anchors the clock.
    transport_seek(t, t->time, now_ms);
}

void transport_mark_in(Transport* t) {
    t->loop_in = t->time;
    // Marking in at the last hundredth sets the out point to that same time, which loop_valid then
    // rejects, so no loop plays.
    if (t->loop_out <= t->loop_in) t->loop_out = last_time(t);
}

void transport_mark_out(Transport* t) {
    t->loop_out = t->time;
    if (t->loop_out <= t->loop_in) t->loop_in = 0;
}

bool preview_demo_end(const Demo* demo, const char* document, uint32_t* end, std::string* error) {
    *end = demo_end_time(demo);
    if (*end > 0) return true;
    *error = std::string(document) +
             (timeline_clip_count(demo->timeline, 0) == 0 ? ": Track1 has no clips" : ": nothing is drawn at 0.00 s") +
             ", so the demo ends before its first frame";
    return false;
}

std::vector<uint32_t> timeline_clip_starts(const Timeline* timeline) {
    std::vector<uint32_t> starts;
    // A null timeline, or a track without a clip pool, adds nothing; handles run from 1 to the
    // pool's count.
    for (uint32_t track = 0; timeline && track < TRACK_COUNT; ++track) {
        const SmallHandlePool* clips = timeline->tracks[track].clips;
        for (uint32_t h = 1; clips && h <= clips->count; ++h) {
            const Clip* clip = small_pool_get<Clip>(clips, h);
            // A clip's start is its end time minus its length.
            starts.push_back(clip->end_time - static_cast<uint32_t>(clip->length));
        }
    }
    std::sort(starts.begin(), starts.end());
    // Sorted and without repeats, as the binary searches of clip_start_after and clip_start_before
    // need.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

uint32_t clip_start_after(const std::vector<uint32_t>& starts, uint32_t time) {
    // Strictly after: with starts {0, 100, 300}, time 100 gives 300, and time 300 finds none and
    // gives 300 back.
    const auto it = std::upper_bound(starts.begin(), starts.end(), time);
    return it == starts.end() ? time : *it;
}

uint32_t clip_start_before(const std::vector<uint32_t>& starts, uint32_t time) {
    // Strictly before: with starts {0, 100, 300}, time 300 gives 100, time 100 gives 0, time 0
    // finds none and gives 0.
    const auto it = std::lower_bound(starts.begin(), starts.end(), time);
    return it == starts.begin() ? 0 : *(it - 1);
}

MusicChoice music_choose(const std::string& source, bool is_folder, const char* name) {
    MusicChoice choice;
    const std::string shown = name;
    if (shown.empty()) {
        choice.note = "no music: the document names none";
        return choice;
    }
    FILE* file = nullptr;
    switch (music_file_open(music_folder_of(source, is_folder).c_str(), name, &file, &choice.path)) {
    // The lookup fills the path; the file is closed at once, since only whether it opens matters
    // here.
    case MusicFileResult::opened: std::fclose(file); return choice;
    case MusicFileResult::outside: choice.note = "no music: " + shown + " is outside the demo's folder"; break;
    case MusicFileResult::not_regular: choice.note = "no music: " + shown + " is not a regular file"; break;
    case MusicFileResult::missing:
        choice.note = "no music: " + shown + " is not beside the package nor in music/";
        break;
    }
    // Every failing case clears the path, so an empty path alone tells the caller there is no
    // music.
    choice.path.clear();
    return choice;
}

std::vector<WatchedFile> watch_signature(const std::string& source, bool is_folder,
                                         const std::vector<std::string>& extra) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    if (is_folder) {
        std::error_code ec;
        // Errors go through error codes, so a folder that cannot be listed gives no paths instead
        // of throwing; the walk stops at the first error.
        for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (it->is_regular_file(kind) && content_file_packed(it->path().filename().string()))
                paths.push_back(it->path().string());
        }
        // Sorted so the signature does not hang on the order the directory lists its files in, and
        // two polls can be compared with ==.
        std::sort(paths.begin(), paths.end());
    } else {
        paths.push_back(source);
    }
    paths.insert(paths.end(), extra.begin(), extra.end());

    std::vector<WatchedFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        // A file that cannot be read keeps its place with time 0 and size -1, so a file appearing
        // or vanishing changes the signature.
        WatchedFile file{path, 0, -1};
        std::error_code ec;
        const fs::file_time_type modified = fs::last_write_time(path, ec);
        if (!ec) {
            file.modified_ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
            const uintmax_t size = fs::file_size(path, ec);
            if (!ec) file.size = int64_t(size);
        }
        files.push_back(std::move(file));
    }
    return files;
}

void format_time(char* out, size_t size, uint32_t time) {
    // 1234 hundredths give "12.34"; the hundredths always take two digits, so 5 gives "0.05".
    std::snprintf(out, size, "%u.%02u", time / 100, time % 100);
}
