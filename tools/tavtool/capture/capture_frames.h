// A capture's frames on their way out: the read-back ring (pixel-pack
// buffers that receive frames a few frames behind the drawing), the bounded
// queue of frame buffers between the renderer and the writer thread, and the
// writer itself (ffmpeg's pipe, or numbered PNG files). Buffers are made
// once; nothing is allocated per frame.
// Depends on OpenGL (platform/gl.h), the offscreen frame, stb_image_write,
// POSIX write and core/interrupt; not built on Windows.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gl/offscreen_frame.h"

constexpr int CAPTURE_CHANNELS = 3;   // RGB
// Pixel-pack buffers in flight: the frame read back is this many minus one
// behind the frame being drawn.
constexpr uint32_t READBACK_RING = 3;

// The renderer fills free slots, the writer empties full ones in order.
struct FrameQueue {
    std::vector<std::vector<uint8_t>> slots;
    std::deque<uint32_t> free_slots;
    std::deque<std::pair<uint32_t, uint64_t>> full;   // slot, frame number
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;          // no more frames will come
    std::string failure;          // the writer's error; the renderer stops
};

void queue_create(FrameQueue* queue, size_t frame_bytes);
// A free slot for the renderer (waits for one); false when the writer has failed.
bool queue_take_free(FrameQueue* queue, uint32_t* slot);
void queue_push_full(FrameQueue* queue, uint32_t slot, uint64_t frame);
// No more frames: the writer ends once it has written the full slots.
void queue_close(FrameQueue* queue);
std::string queue_failure(FrameQueue* queue);

// Where the writer puts frames (rows bottom first).
struct WriterTarget {
    int pipe_fd = -1;                  // ffmpeg's input, or
    std::filesystem::path folder;      // the PNG folder
    uint16_t width = 0;
    uint16_t height = 0;
};
// The writer thread's body: full slots out in order until the queue is
// closed and empty, or writing fails (the failure is left in the queue).
void writer_run(FrameQueue* queue, const WriterTarget* target);

// Pixel-pack buffers that receive frames asynchronously; without them
// (`enabled` false) the caller reads pixels straight into the writer's slot.
struct ReadbackRing {
    uint32_t buffers[READBACK_RING] = {};
    bool enabled = false;
    size_t frame_bytes = 0;
};
void readback_create(ReadbackRing* ring, size_t frame_bytes);
void readback_release(ReadbackRing* ring);
// Starts reading the window (rows bottom first) into the ring's buffer for `frame`.
void readback_start(ReadbackRing* ring, const OffscreenFrame* screen, uint64_t frame);
// Copies the finished read of `frame` out of the ring.
bool readback_finish(ReadbackRing* ring, uint64_t frame, uint8_t* out);
// Without the ring: reads the window (rows bottom first) into `out` at once.
void readback_now(const OffscreenFrame* screen, uint8_t* out);
