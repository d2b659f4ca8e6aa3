// The music ring's arithmetic and the two sides' copy and publish steps.
// Depends on the C library only.
#include "platform/music_ring.h"

#include <algorithm>
#include <cstring>

namespace {

// Chunk sizes by free space: a nearly empty ring refills fast, a nearly full
// one is topped up in small steps that never reach the reader.
struct ChunkStep {
    uint32_t free_at_most;
    uint32_t chunk;
};
constexpr ChunkStep CHUNK_STEPS[] = {
    {32767, 2048},
    {65535, 4096},
    {131071, 8192},
    {262143, 16384},
};

}  // namespace

uint32_t ring_free_bytes(uint32_t read, uint32_t write) {
    return read > write ? read - write : read + MUSIC_RING_BYTES - write;
}

uint32_t ring_queued_bytes(uint32_t read, uint32_t write) {
    return write >= read ? write - read : write + MUSIC_RING_BYTES - read;
}

uint32_t ring_chunk_bytes(uint32_t free_bytes) {
    if (free_bytes <= MUSIC_MIN_FREE) return 0;
    for (const ChunkStep& step : CHUNK_STEPS)
        if (free_bytes <= step.free_at_most) return step.chunk;
    return 0;   // equal positions: never after start-up
}

bool ring_callback_takes(uint32_t queued, uint32_t request) {
    return queued > std::max(MUSIC_REQUEST_BYTES, request);
}

RingSpan ring_split(uint32_t position, uint32_t length) {
    const uint32_t first = std::min(length, MUSIC_RING_BYTES - position);
    return RingSpan{first, length - first};
}

uint32_t ring_advance(uint32_t position, uint32_t length) {
    return (position + length) % MUSIC_RING_BYTES;
}

void music_ring_reset(MusicRing* ring) {
    std::memset(ring->bytes, 0, MUSIC_RING_BYTES);
    ring->read.store(0, std::memory_order_release);
    ring->write.store(MUSIC_START_WRITE, std::memory_order_release);
}

uint32_t music_ring_take(MusicRing* ring, uint8_t* out, uint32_t length) {
    const uint32_t read = ring->read.load(std::memory_order_relaxed);   // ours
    const uint32_t write = ring->write.load(std::memory_order_acquire);
    const uint32_t queued = ring_queued_bytes(read, write);
    if (!ring_callback_takes(queued, length)) {
        // The device reuses its buffer: leaving it would replay old sound.
        std::memset(out, 0, length);
        return queued;
    }
    const RingSpan span = ring_split(read, length);
    std::memcpy(out, ring->bytes + read, span.first);
    std::memcpy(out + span.first, ring->bytes, span.second);
    ring->read.store(ring_advance(read, length), std::memory_order_release);
    return queued;
}

RingChunk music_ring_claim(const MusicRing* ring) {
    const uint32_t write = ring->write.load(std::memory_order_relaxed);   // ours
    const uint32_t read = ring->read.load(std::memory_order_acquire);
    return RingChunk{write, ring_chunk_bytes(ring_free_bytes(read, write))};
}

void music_ring_commit(MusicRing* ring, RingChunk chunk) {
    ring->write.store(ring_advance(chunk.position, chunk.length), std::memory_order_release);
}
