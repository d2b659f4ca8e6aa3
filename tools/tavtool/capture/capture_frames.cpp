// A capture's frames on their way out (see capture_frames.h). POSIX only,
// like the subcommand.
#include "capture/capture_frames.h"

#ifndef _WIN32

#include <stb_image_write.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/interrupt.h"
#include "platform/gl.h"

namespace {

// Frames waiting for the writer thread; bounds memory when the encoder lags.
constexpr uint32_t WRITER_SLOTS = 4;
// Minimum digits of a PNG frame number, so that names sort in frame order: frame 42 becomes
// frame_000042.png, and from frame 1000000 on the number simply grows wider.
constexpr int FRAME_DIGITS = 6;

// Retries short writes until every byte is out. It returns false on an error or a zero-byte write,
// and also when a signal cuts a write short after an interrupt was requested.
bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR && !interrupt_requested()) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string png_name(uint64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%0*llu.png", FRAME_DIGITS, static_cast<unsigned long long>(frame));
    return name;
}

}  // namespace

// Call once before the threads start: makes WRITER_SLOTS buffers of frame_bytes each, all free, so
// no frame allocates.
void queue_create(FrameQueue* queue, size_t frame_bytes) {
    queue->slots.assign(WRITER_SLOTS, std::vector<uint8_t>(frame_bytes));
    for (uint32_t i = 0; i < WRITER_SLOTS; ++i) queue->free_slots.push_back(i);
}

bool queue_take_free(FrameQueue* queue, uint32_t* slot) {
    std::unique_lock<std::mutex> hold(queue->lock);
    queue->changed.wait(hold, [&] { return !queue->free_slots.empty() || !queue->failure.empty(); });
    // Failure is tested before taking a slot, so once the writer has failed the renderer stops
    // even though slots are free.
    if (!queue->failure.empty()) return false;
    *slot = queue->free_slots.front();
    queue->free_slots.pop_front();
    return true;
}

void queue_push_full(FrameQueue* queue, uint32_t slot, uint64_t frame) {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->full.emplace_back(slot, frame);
    queue->changed.notify_all();
}

void queue_close(FrameQueue* queue) {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->closed = true;
    queue->changed.notify_all();
}

std::string queue_failure(FrameQueue* queue) {
    std::lock_guard<std::mutex> hold(queue->lock);
    return queue->failure;
}

void writer_run(FrameQueue* queue, const WriterTarget* target) {
    // Bytes per packed row: a width of 640 gives 1920.
    const int stride = target->width * CAPTURE_CHANNELS;
    for (;;) {
        std::pair<uint32_t, uint64_t> item;
        {
            std::unique_lock<std::mutex> hold(queue->lock);
            queue->changed.wait(hold, [&] { return !queue->full.empty() || queue->closed; });
            // Woken with nothing queued means the queue is closed, so every frame pushed before
            // queue_close is written first.
            if (queue->full.empty()) return;
            item = queue->full.front();
            queue->full.pop_front();
        }
        // From pop until it goes back to free_slots the slot belongs to this thread alone, so its
        // pixels are read without the lock.
        const std::vector<uint8_t>& pixels = queue->slots[item.first];
        std::string failure;
        if (target->pipe_fd >= 0) {
            if (!write_all(target->pipe_fd, pixels.data(), pixels.size()))
                failure = interrupt_requested() ? "interrupted" : "ffmpeg stopped taking frames";
        } else {
            const std::filesystem::path path = target->folder / png_name(item.second);
            if (!stbi_write_png(path.c_str(), target->width, target->height, CAPTURE_CHANNELS, pixels.data(), stride))
                failure = "cannot write " + path.string();
        }
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->free_slots.push_back(item.first);
        // Only the first failure is kept. Any failure ends the loop even with frames still queued,
        // and the renderer sees it in queue_take_free.
        if (!failure.empty() && queue->failure.empty()) queue->failure = failure;
        queue->changed.notify_all();
        if (!queue->failure.empty()) return;
    }
}

void readback_create(ReadbackRing* ring, size_t frame_bytes) {
    ring->frame_bytes = frame_bytes;
    // Without pixel-pack buffers the caller falls back to readback_now.
    ring->enabled = GLEW_ARB_pixel_buffer_object || GLEW_VERSION_2_1;
    if (!ring->enabled) return;
    glGenBuffers(READBACK_RING, ring->buffers);
    for (GLuint buffer : ring->buffers) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(frame_bytes), nullptr, GL_STREAM_READ);
    }
    // A pack buffer left bound would make readback_now's pointer an offset into that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void readback_release(ReadbackRing* ring) {
    if (ring->enabled) glDeleteBuffers(READBACK_RING, ring->buffers);
    std::memset(ring->buffers, 0, sizeof ring->buffers);
    ring->enabled = false;
}

void readback_start(ReadbackRing* ring, const OffscreenFrame* screen, uint64_t frame) {
    offscreen_frame_bind(screen);
    // Rows are read with no padding: with the default alignment of 4, a width of 1366 (4098 bytes
    // per row) would pad to 4100 bytes and overrun frame_bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Frame 7 uses buffer 7 % 3 = 1. The null pointer is offset 0 in the bound buffer, so the read
    // is queued rather than waited for.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, ring->buffers[frame % READBACK_RING]);
    glReadPixels(0, 0, screen->width, screen->height, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void readback_now(const OffscreenFrame* screen, uint8_t* out) {
    offscreen_frame_bind(screen);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, screen->width, screen->height, GL_RGB, GL_UNSIGNED_BYTE, out);
}

// Takes the frame number given to readback_start, and mapping waits for that read to finish.
// Returns false if mapping fails, in which case out is untouched, or if unmapping reports the
// contents lost.
bool readback_finish(ReadbackRing* ring, uint64_t frame, uint8_t* out) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, ring->buffers[frame % READBACK_RING]);
    const void* pixels = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (pixels) std::memcpy(out, pixels, ring->frame_bytes);
    const bool ok = pixels && glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return ok;
}

#endif  // _WIN32
