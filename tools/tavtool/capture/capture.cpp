// `tavtool capture`: draws every frame of a time range at a fixed frame rate
// offscreen with the player's compositor, in order (so animated effects and
// generated meshes see the same steps as a player drawing in sequence), and
// writes an H.264/AAC MP4 through the `ffmpeg` program with the demo's music
// under it, or numbered PNG frames and a WAV of the same span for exact
// comparisons. Pixels come back through a ring of pixel-pack buffers a few
// frames behind the drawing; a writer thread feeds ffmpeg's pipe (or the PNG
// encoder) beside the renderer. Everything is written under a temporary name
// in the output's folder and renamed at the end.
// Depends on the offscreen demo (gl/offscreen_demo: context, window, the
// player's start-up and load, frames), the demo's end (render/frame), the
// frames' way out (capture_frames: read-back ring, queue, writer thread), the
// sound track and encoder (capture_media), the size parser (core/frame_size),
// stb_image_write, POSIX (pipes, processes) and core/interrupt (Ctrl-C or a
// termination stops the capture, which then removes what it wrote).
#include "commands.h"
#include "core/errors.h"
#include "core/interrupt.h"

#ifdef _WIN32
// The encoder is started and fed through POSIX pipes and processes: the
// Windows build has the subcommand only to say so.
CommandRow capture_command(CaptureOptions*) {
    return {.name = "capture", .summary = "Write a video of a demo (not available in the Windows build)",
            .takes_anything = true};
}

void capture_run(const CaptureOptions&) {
    tool_fail("capture", "not available in the Windows build; use the Linux build");
}
#else

#include <fcntl.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_frames.h"
#include "capture/capture_media.h"
#include "core/frame_size.h"
#include "demo/demo.h"
#include "demo/timeline.h"
#include "gl/offscreen_demo.h"
#include "platform/gl.h"
#include "render/frame.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* COMMAND = "capture";

constexpr uint16_t DEFAULT_WIDTH = 1280;
constexpr uint16_t DEFAULT_HEIGHT = 720;
constexpr int MAX_FPS = 240;
constexpr bool DEFAULT_SHADERS = true;   // as the player's launcher
constexpr double PROGRESS_PERIOD_S = 0.1;
constexpr int PROGRESS_BAR_WIDTH = 30;
constexpr int PROGRESS_LINE_WIDTH = 78;

// Seconds with up to three decimals ("12", "1.5", "0.125") to milliseconds;
// false for anything else, negative numbers included.
bool parse_seconds(const std::string& text, int64_t* ms, bool* negative) {
    *negative = !text.empty() && text[0] == '-';
    if (text.empty() || *negative) return false;
    int64_t whole = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        whole = whole * 10 + (text[i] - '0');
        if (whole > 1000000) return false;
    }
    if (i == 0) return false;
    int64_t fraction = 0;
    int digits = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
            if (digits >= 3) return false;
            fraction = fraction * 10 + (text[i] - '0');
        }
        for (int d = digits; d < 3; ++d) fraction *= 10;
    }
    if (i != text.size()) return false;
    *ms = whole * MS_PER_SECOND + fraction;
    return true;
}

std::string seconds_text(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(ms) / MS_PER_SECOND);
    return text;
}

// The demo's end in milliseconds: where the player's playback stops.
int64_t demo_end_ms(const Demo* demo) { return int64_t{demo_end_time(demo)} * MS_PER_TIME_UNIT; }

// Frame k's demo time in milliseconds, and in the compositor's hundredths
// (rounded down, as the player turns its clock into frame times).
int64_t frame_ms(int64_t from_ms, uint64_t k, int fps) {
    return from_ms + static_cast<int64_t>(k * MS_PER_SECOND / static_cast<uint64_t>(fps));
}
uint32_t frame_time(int64_t ms) { return static_cast<uint32_t>(ms / MS_PER_TIME_UNIT); }

// ---- Output names -------------------------------------------------------

struct OutputPaths {
    bool frames = false;     // OUT ends in '/': PNG frames and a WAV
    fs::path final_path;     // the file or folder the user named
    fs::path partial;        // written first, renamed to final_path at the end
    fs::path audio;          // the WAV: inside the partial folder, or a temporary beside the video
};

OutputPaths output_paths(const std::string& out) {
    OutputPaths paths;
    paths.frames = !out.empty() && out.back() == '/';
    std::string name = out;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    paths.final_path = fs::path(name);
    // An explicit folder keeps ffmpeg from reading a leading '-' as an option.
    fs::path folder = paths.final_path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string stem = "." + paths.final_path.filename().string() + ".partial-" + std::to_string(getpid());
    paths.partial = folder / stem;
    paths.audio = paths.frames ? paths.partial / "audio.wav" : folder / (stem + ".wav");
    return paths;
}

// Removes whatever of the capture exists under temporary names.
void remove_partial(const OutputPaths& paths) {
    std::error_code ignored;
    fs::remove_all(paths.partial, ignored);
    fs::remove(paths.audio, ignored);
}

// Claims the temporary names, so that a folder that cannot be written to is
// reported before anything is drawn. Returns an error message or "".
std::string output_prepare(const OutputPaths& paths) {
    std::error_code error;
    if (paths.frames) {
        if (fs::exists(paths.final_path, error) &&
            (!fs::is_directory(paths.final_path, error) || !fs::is_empty(paths.final_path, error)))
            return paths.final_path.string() + " already exists and is not an empty folder";
        if (!fs::create_directory(paths.partial, error))
            return "cannot write to " + paths.partial.parent_path().string() + ": " + error.message();
        return "";
    }
    if (fs::is_directory(paths.final_path, error)) return paths.final_path.string() + " is a folder";
    const int fd = open(paths.partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot write to " + paths.partial.parent_path().string() + ": " + std::strerror(errno);
    close(fd);
    return "";
}

// ---- Progress -----------------------------------------------------------

// Where the renderer's time went, for --measure.
struct CaptureTimes {
    double readback_s = 0;   // mapping finished reads and copying them out
    double waiting_s = 0;    // waiting for the writer to free a slot (the encoder is behind)
};

struct Progress {
    const char* label = "";   // what is being counted, before the bar
    bool terminal = false;
    uint64_t total = 0;
    std::chrono::steady_clock::time_point start;
    double last_shown = -1.0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "[#####.....]  120/1440 frames  58.2 fps  0:22 left", redrawn in place on
// a terminal at most ten times a second; elsewhere only the final line.
void progress_show(Progress* progress, uint64_t done, bool last) {
    if (!progress->terminal && !last) return;
    const double elapsed = seconds_since(progress->start);
    if (!last && elapsed - progress->last_shown < PROGRESS_PERIOD_S) return;
    progress->last_shown = elapsed;
    const double fps = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
    const uint64_t left_s = fps > 0 ? static_cast<uint64_t>(static_cast<double>(progress->total - done) / fps) : 0;
    const int filled = progress->total ? static_cast<int>(PROGRESS_BAR_WIDTH * done / progress->total) : 0;
    char bar[PROGRESS_BAR_WIDTH + 1];
    for (int i = 0; i < PROGRESS_BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[PROGRESS_BAR_WIDTH] = 0;
    char line[160];
    if (last) {
        std::snprintf(line, sizeof line, "%s[%s] %llu/%llu frames  %.1f fps  %.1f s", progress->label, bar,
                      static_cast<unsigned long long>(done), static_cast<unsigned long long>(progress->total), fps,
                      elapsed);
    } else {
        std::snprintf(line, sizeof line, "%s[%s] %llu/%llu frames  %.1f fps  %llu:%02llu left", progress->label, bar,
                      static_cast<unsigned long long>(done), static_cast<unsigned long long>(progress->total), fps,
                      static_cast<unsigned long long>(left_s / 60), static_cast<unsigned long long>(left_s % 60));
    }
    // Padded so that a shorter line covers the one it replaces.
    if (progress->terminal) std::fprintf(stderr, "\r%-*s%s", PROGRESS_LINE_WIDTH, line, last ? "\n" : "");
    else std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

// ---- The run ------------------------------------------------------------

struct CaptureRange {
    int64_t from_ms = 0;
    int64_t to_ms = 0;
    uint64_t frames = 0;
};

// The range checked against the demo's end; an error message or "".
std::string range_resolve(const CaptureOptions& o, int64_t end_ms, CaptureRange* range) {
    bool negative = false;
    if (!o.from.empty() && !parse_seconds(o.from, &range->from_ms, &negative))
        return negative ? "--from may not be negative (" + o.from + ")"
                        : "--from must be seconds such as 12 or 1.5, not \"" + o.from + "\"";
    range->to_ms = end_ms;
    if (!o.to.empty() && !parse_seconds(o.to, &range->to_ms, &negative))
        return negative ? "--to may not be negative (" + o.to + ")"
                        : "--to must be seconds such as 12 or 1.5, not \"" + o.to + "\"";
    if (end_ms == 0) return "the demo draws nothing: there is no frame to capture";
    if (range->from_ms >= end_ms)
        return "--from " + seconds_text(range->from_ms) + " is not before the demo's end at " + seconds_text(end_ms);
    if (range->to_ms <= range->from_ms)
        return "--to " + seconds_text(range->to_ms) + " is not after --from " + seconds_text(range->from_ms);
    if (range->to_ms > end_ms) {
        std::fprintf(stderr, "tavtool capture: the demo ends at %s; capturing up to there\n",
                     seconds_text(end_ms).c_str());
        range->to_ms = end_ms;
    }
    // Every frame whose time lies before the end of the range.
    const uint64_t span = static_cast<uint64_t>(range->to_ms - range->from_ms) * static_cast<uint64_t>(o.fps);
    range->frames = (span + MS_PER_SECOND - 1) / MS_PER_SECOND;
    return "";
}

uint32_t draw_frame(OffscreenDemo* d, Demo* demo, int64_t ms) { return offscreen_demo_draw(d, demo, frame_time(ms)); }

// The frames of the range through the read-back ring to the writer. Returns
// the frames captured; stops early (with `failure` set) on an error, an
// interruption, or when the demo ends before the range does.
uint64_t capture_frames(OffscreenDemo* s, Demo* demo, const CaptureRange& range, int fps, FrameQueue* queue,
                        Progress* progress, CaptureTimes* times, std::string* failure) {
    ReadbackRing ring;
    readback_create(&ring, static_cast<size_t>(s->screen.width) * s->screen.height * CAPTURE_CHANNELS);
    uint64_t drawn = 0, handed = 0;
    // Hands frame `handed` to the writer (its read-back has been started).
    auto hand_on = [&]() -> bool {
        uint32_t slot = 0;
        const auto waited = std::chrono::steady_clock::now();
        if (!queue_take_free(queue, &slot)) return false;
        const auto read = std::chrono::steady_clock::now();
        times->waiting_s += std::chrono::duration<double>(read - waited).count();
        if (!readback_finish(&ring, handed, queue->slots[slot].data())) {
            *failure = "cannot read the frame back";
            return false;
        }
        times->readback_s += seconds_since(read);
        queue_push_full(queue, slot, handed);
        ++handed;
        return true;
    };
    for (uint64_t k = 0; k < range.frames; ++k) {
        if (interrupt_requested()) {
            *failure = "interrupted";
            break;
        }
        if (draw_frame(s, demo, frame_ms(range.from_ms, k, fps)) == 0) {
            std::fprintf(stderr, "\ntavtool capture: the demo ended at frame %llu (%s)\n",
                         static_cast<unsigned long long>(k), seconds_text(frame_ms(range.from_ms, k, fps)).c_str());
            break;
        }
        ++drawn;
        if (ring.enabled) {
            readback_start(&ring, &s->screen, k);
            if (k + 1 >= READBACK_RING && !hand_on()) break;
        } else {
            uint32_t slot = 0;
            if (!queue_take_free(queue, &slot)) break;
            readback_now(&s->screen, queue->slots[slot].data());
            queue_push_full(queue, slot, k);
            handed = k + 1;
        }
        progress_show(progress, handed, false);
    }
    while (failure->empty() && handed < drawn && queue_failure(queue).empty() && hand_on()) {}
    readback_release(&ring);
    if (failure->empty()) *failure = queue_failure(queue);
    return handed;
}

// Draws the same frames again without read-back or encoding and reports the
// two rates, for measuring what capturing costs beside rendering.
void measure_render_only(OffscreenDemo* s, Demo* demo, const CaptureRange& range, int fps, uint64_t frames,
                         double capture_s, const CaptureTimes& times) {
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t k = 0; k < frames; ++k) {
        draw_frame(s, demo, frame_ms(range.from_ms, k, fps));
        glFinish();   // llvmpipe draws on its own threads: count its work
    }
    const double render_s = seconds_since(start);
    const double capture_fps = static_cast<double>(frames) / capture_s;
    const double render_fps = static_cast<double>(frames) / render_s;
    const double per_frame_ms = double(MS_PER_SECOND) / static_cast<double>(frames ? frames : 1);
    std::printf("measure: %llu frames %ux%u: capture %.1f fps, render only %.1f fps, capture/render %.2f;"
                " per frame: read-back %.2f ms, waiting for the encoder %.2f ms\n",
                static_cast<unsigned long long>(frames), s->screen.width, s->screen.height, capture_fps, render_fps,
                capture_fps / render_fps, times.readback_s * per_frame_ms, times.waiting_s * per_frame_ms);
}

// What a capture needs before anything is drawn: the frame size, the output
// names and the encoder program; bad options fail here.
struct CapturePlan {
    uint16_t width = DEFAULT_WIDTH;
    uint16_t height = DEFAULT_HEIGHT;
    OutputPaths paths;
    std::string ffmpeg;   // empty for PNG frames
};

CapturePlan capture_plan(const CaptureOptions& o) {
    CapturePlan plan;
    if (!o.size.empty() && !frame_size_parse(o.size, &plan.width, &plan.height))
        tool_fail(COMMAND, frame_size_message(o.size));
    plan.paths = output_paths(o.out);
    if (plan.paths.final_path.filename().empty() || plan.paths.final_path == "/")
        tool_fail(COMMAND, "no output name in \"" + o.out + "\"");
    if (!plan.paths.frames && (plan.width % 2 || plan.height % 2))
        tool_fail(COMMAND, "H.264 video needs even sides, not " + std::to_string(plan.width) + "x" +
                               std::to_string(plan.height) + " (PNG frames, OUT ending in /, take any size)");
    if (!plan.paths.frames) {
        plan.ffmpeg = find_program("ffmpeg");
        if (plan.ffmpeg.empty())
            tool_fail(COMMAND, "ffmpeg is not installed (it is not on the PATH); install it (apt-get install ffmpeg) to "
                               "write a video, or give an OUT ending in / to write PNG frames");
    }
    return plan;
}

// One capture from the loaded demo to the renamed result.
struct CaptureRun {
    OffscreenDemo offscreen;
    Demo* demo = nullptr;
    CaptureRange range;
    InterruptCatch signals;
    MusicSource music;
    bool with_audio = false;
    int64_t music_start = 0;   // the music's sample at frame 0
    Encoder encoder;
    WriterTarget target;
    uint64_t captured = 0;
    double capture_s = 0;
    CaptureTimes times;
    std::string failure;       // the first thing that went wrong
};

// The demo loaded and its range resolved, then the output's names claimed;
// from here on an interruption is caught and cleaned up.
void capture_open(CaptureRun* run, const CaptureOptions& o, const CapturePlan& plan) {
    const bool use_shaders = o.shaders || (!o.fixed && DEFAULT_SHADERS);
    if (offscreen_demo_start(&run->offscreen, plan.width, plan.height, use_shaders, &run->failure) &&
        offscreen_demo_load(&run->offscreen, o.package_path, &run->failure) == OFFSCREEN_NO_FRAMEBUFFER)
        run->failure = "cannot make a framebuffer of that size to draw into";
    run->demo = run->offscreen.loaded ? run->offscreen.package.contents->demo.demo : nullptr;
    if (run->failure.empty()) run->failure = range_resolve(o, demo_end_ms(run->demo), &run->range);
    interrupt_catch(&run->signals);
    if (run->failure.empty()) run->failure = output_prepare(plan.paths);
    if (run->failure.empty()) return;
    offscreen_demo_close(&run->offscreen);
    interrupt_release(&run->signals);
    tool_fail(COMMAND, run->failure);
}

// The music under the video: its first sample at the demo's music offset,
// frame 0 at demo time `from`.
void capture_sound(CaptureRun* run, const CaptureOptions& o, const CapturePlan& plan) {
    if (!o.no_music) {
        run->music = music_source_open(run->demo, fs::path(o.package_path));
        if (!run->music.note.empty()) std::fprintf(stderr, "tavtool capture: %s\n", run->music.note.c_str());
    }
    run->with_audio = run->music.decoder != nullptr;
    if (!run->with_audio) return;
    const uint64_t audio_frames = run->range.frames * CAPTURE_AUDIO_RATE / static_cast<uint64_t>(o.fps);
    run->music_start = (run->range.from_ms - run->demo->music_offset_ms) * int64_t{CAPTURE_AUDIO_RATE} / MS_PER_SECOND;
    if (!plan.paths.frames && !write_wav(plan.paths.audio, run->music.decoder, run->music_start, audio_frames))
        run->failure = "cannot write the sound to " + plan.paths.audio.string();
}

// Where the frames go: ffmpeg's pipe, or the PNG folder.
void capture_writer_target(CaptureRun* run, const CaptureOptions& o, const CapturePlan& plan) {
    run->target.width = plan.width;
    run->target.height = plan.height;
    if (run->failure.empty() && !plan.paths.frames) {
        if (encoder_start(&run->encoder, plan.ffmpeg,
                          encoder_arguments(plan.width, plan.height, o.fps, plan.paths.audio, run->with_audio,
                                            plan.paths.partial),
                          &run->failure))
            run->target.pipe_fd = run->encoder.pipe_fd;
    } else {
        run->target.folder = plan.paths.partial;
        stbi_flip_vertically_on_write(1);   // rows arrive bottom first
    }
}

// The frames a capture from 0 would have drawn before the range, so that
// effects and generated meshes have seen the same steps.
void capture_warm_up(CaptureRun* run, const CaptureOptions& o) {
    Progress before;
    before.label = "before --from ";
    before.terminal = isatty(STDERR_FILENO) == 1;
    before.total = (static_cast<uint64_t>(run->range.from_ms) * static_cast<uint64_t>(o.fps) + MS_PER_SECOND - 1) /
                   MS_PER_SECOND;
    before.start = std::chrono::steady_clock::now();
    for (uint64_t k = 0; frame_ms(0, k, o.fps) < run->range.from_ms && !interrupt_requested(); ++k) {
        draw_frame(&run->offscreen, run->demo, frame_ms(0, k, o.fps));
        progress_show(&before, k + 1, false);
    }
}

// The range drawn and handed to the writer thread.
void capture_record(CaptureRun* run, const CaptureOptions& o, const CapturePlan& plan) {
    FrameQueue queue;
    queue_create(&queue, static_cast<size_t>(plan.width) * plan.height * CAPTURE_CHANNELS);
    Progress progress;
    progress.terminal = isatty(STDERR_FILENO) == 1;
    progress.total = run->range.frames;
    progress.start = std::chrono::steady_clock::now();
    std::thread writer(writer_run, &queue, &run->target);
    run->captured = capture_frames(&run->offscreen, run->demo, run->range, o.fps, &queue, &progress, &run->times,
                                   &run->failure);
    queue_close(&queue);
    writer.join();
    if (run->failure.empty()) run->failure = queue_failure(&queue);
    run->capture_s = seconds_since(progress.start);
    if (run->failure.empty()) progress_show(&progress, run->captured, true);
    else if (progress.terminal) std::fputc('\n', stderr);
}

// The encoder finished, the frames' sound written, the measurement taken;
// then the demo closed.
void capture_finish(CaptureRun* run, const CaptureOptions& o, const CapturePlan& plan) {
    if (!plan.paths.frames && run->encoder.pid >= 0 && !encoder_finish(&run->encoder) && run->failure.empty())
        run->failure = "ffmpeg could not write the video (its messages are above)";
    if (run->failure.empty() && plan.paths.frames && !o.no_music) {
        // The sound of exactly the frames written.
        const uint64_t frames_audio = run->captured * CAPTURE_AUDIO_RATE / static_cast<uint64_t>(o.fps);
        if (!write_wav(plan.paths.audio, run->music.decoder, run->music_start, frames_audio))
            run->failure = "cannot write " + plan.paths.audio.string();
    }
    if (run->failure.empty() && interrupt_requested()) run->failure = "interrupted";
    if (run->failure.empty() && o.measure)
        measure_render_only(&run->offscreen, run->demo, run->range, o.fps, run->captured, run->capture_s, run->times);
    music_source_close(&run->music);
    offscreen_demo_close(&run->offscreen);
}

// The result renamed into place, what is left under temporary names removed.
void capture_commit(CaptureRun* run, const CapturePlan& plan) {
    if (run->failure.empty()) {
        std::error_code error;
        if (plan.paths.frames) {
            fs::remove(plan.paths.final_path, error);   // an empty folder, checked before
            error.clear();
        }
        fs::rename(plan.paths.partial, plan.paths.final_path, error);
        if (error) run->failure = "cannot rename the result to " + plan.paths.final_path.string() + ": " + error.message();
    }
    remove_partial(plan.paths);
    interrupt_release(&run->signals);
}

}  // namespace

void capture_run(const CaptureOptions& o) {
    const CapturePlan plan = capture_plan(o);
    CaptureRun run;
    capture_open(&run, o, plan);
    capture_sound(&run, o, plan);
    capture_writer_target(&run, o, plan);
    if (run.failure.empty()) {
        capture_warm_up(&run, o);
        capture_record(&run, o, plan);
    }
    capture_finish(&run, o, plan);
    capture_commit(&run, plan);
    if (!run.failure.empty()) tool_fail(COMMAND, run.failure);
    std::printf("%s: %llu frames %ux%u at %d fps from %s to %s%s\n", o.out.c_str(),
                static_cast<unsigned long long>(run.captured), plan.width, plan.height, o.fps,
                seconds_text(run.range.from_ms).c_str(),
                seconds_text(std::min(frame_ms(run.range.from_ms, run.captured, o.fps), run.range.to_ms)).c_str(),
                run.with_audio ? ", with music" : ", without music");
}

CommandRow capture_command(CaptureOptions* o) {
    return {.name = COMMAND,
            .summary = "Draw every frame of a time range and write a video (or PNG frames)",
            .options = {
                {.name = "PKG", .target = &o->package_path, .help = "package file", .required = true,
                 .check = OPTION_EXISTING_FILE},
                {.name = "OUT", .target = &o->out,
                 .help = "video file (H.264/AAC MP4), or a folder ending in / for PNG frames and a WAV",
                 .required = true},
                {.name = "--size", .target = &o->size, .help = "frame size WIDTHxHEIGHT (default 1280x720)"},
                {.name = "--fps", .target = &o->fps, .help = "frames per second (default 60)", .check = OPTION_RANGE,
                 .low = 1, .high = MAX_FPS},
                {.name = "--from", .target = &o->from, .help = "start, in seconds of demo time (default 0)"},
                {.name = "--to", .target = &o->to, .help = "end, in seconds of demo time (default: the demo's end)"},
                {.name = "--fixed", .target = &o->fixed, .help = "draw with the fixed-function pipeline"},
                {.name = "--shaders", .target = &o->shaders, .help = "draw with generated GLSL shaders (the default)",
                 .excludes = "--fixed"},
                {.name = "--no-music", .target = &o->no_music, .help = "no sound"},
                {.name = "--measure", .target = &o->measure,
                 .help = "afterwards draw the same frames without read-back or encoding and print both rates"},
            }};
}

#endif  // _WIN32
