// The parts of `tavtool preview` that need no window: the transport (time,
// pause, loop, seeking), where the demo ends (the compositor's rule), the
// clip starts Page Up/Down jump between, the music
// file a load plays (found with the player's lookup) and the signature of the
// files a preview watches. Depends on the timeline record, the frame
// compositor's end (render/frame), the player's music file lookup and
// core/files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Demo;
struct Timeline;

// Demo time in hundredths of a second. While playing, the time is the
// anchor time plus the milliseconds since the anchor, divided by 10.
struct Transport {
    uint32_t time;          // the time of the current frame
    uint32_t end;           // where the demo ends (demo_end_time): its first frame that draws nothing
    bool paused;
    bool looping;
    uint32_t loop_in;
    uint32_t loop_out;
    uint32_t anchor_time;   // time at anchor_ms
    uint64_t anchor_ms;
};

// Playing from 0, no loop (in 0, out at the end).
Transport transport_create(uint32_t end, uint64_t now_ms);

// What advancing the clock did beyond moving on.
enum TransportJump : uint8_t {
    TRANSPORT_MOVED = 0,    // time went on (or stands still while paused)
    TRANSPORT_LOOPED = 1,   // reached the loop's out point and went back to its in point
    TRANSPORT_ENDED = 2,    // reached the end and paused on its last hundredth
};
TransportJump transport_advance(Transport* t, uint64_t now_ms);

// Moves to `time`, kept inside 0 .. end - 1 (anything else shows nothing).
void transport_seek(Transport* t, int64_t time, uint64_t now_ms);
void transport_set_paused(Transport* t, bool paused, uint64_t now_ms);
// A new length (after a reload): the time, in and out points stay where they
// are as far as the new length allows.
void transport_set_end(Transport* t, uint32_t end, uint64_t now_ms);
// `[` and `]`: the in or out point at the current time. An in point at or
// after the out point moves the out point to the end, an out point at or
// before the in point moves the in point to 0.
void transport_mark_in(Transport* t);
void transport_mark_out(Transport* t);

// Where a loaded demo ends (demo_end_time: its first frame that draws
// nothing), or false with why it cannot be previewed: it ends before its
// first frame. `document` names the demo's document in the message.
bool preview_demo_end(const Demo* demo, const char* document, uint32_t* end, std::string* error);

// Every clip's start (the end of its gap) on any track, sorted, no repeats.
std::vector<uint32_t> timeline_clip_starts(const Timeline* timeline);
// The first start after `time` (or `time` when none), the last before it
// (or 0 when none).
uint32_t clip_start_after(const std::vector<uint32_t>& starts, uint32_t time);
uint32_t clip_start_before(const std::vector<uint32_t>& starts, uint32_t time);

// The music a load plays: the file the document names (`name`, zero-ended),
// found as the player finds it from the package's folder (the content
// folder itself), or why there is none.
struct MusicChoice {
    std::string path;   // empty: no music
    std::string note;   // why there is none
};
MusicChoice music_choose(const std::string& source, bool is_folder, const char* name);

// One watched file as the poll sees it.
struct WatchedFile {
    std::string path;
    int64_t modified_ns;
    int64_t size;   // -1: missing
    bool operator==(const WatchedFile&) const = default;
};
// The files of a content folder that go into its package (or the package
// file itself), then the extra files (the music), in a fixed order.
std::vector<WatchedFile> watch_signature(const std::string& source, bool is_folder,
                                         const std::vector<std::string>& extra);

// "12.34": seconds and hundredths.
void format_time(char* out, size_t size, uint32_t time);
