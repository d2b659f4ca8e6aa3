// The music ring: a 256 KiB circular buffer of 16-bit stereo samples shared by
// the buffer thread (the only writer of sound and of the write position) and
// the audio callback (the only reader, and the only writer of the read
// position). No locks: each side publishes its position with a release store
// after its copy or decode and reads the other's with an acquire load.
// The arithmetic is kept in pure functions so it can be checked on its own.
#pragma once
#include <atomic>
#include <cstdint>

constexpr uint32_t MUSIC_RING_BYTES = 0x40000;
constexpr uint32_t MUSIC_START_WRITE = 8192;      // the first 8192 bytes played are silence
constexpr uint32_t MUSIC_REQUEST_BYTES = 32768;   // one callback request: 8192 stereo frames
constexpr uint32_t MUSIC_MIN_FREE = 8192;         // the writer keeps more than this away from the reader

struct MusicRing {
    alignas(16) uint8_t bytes[MUSIC_RING_BYTES];   // decoded into as 16-bit samples
    std::atomic<uint32_t> read;
    std::atomic<uint32_t> write;
};

// A run of ring bytes from a position, cut where it passes the ring's end:
// `first` bytes at the position, then `second` bytes from the start.
struct RingSpan {
    uint32_t first;
    uint32_t second;
};

// Bytes the writer may still fill; equal positions count as an empty ring.
uint32_t ring_free_bytes(uint32_t read, uint32_t write);
// Bytes queued for the callback.
uint32_t ring_queued_bytes(uint32_t read, uint32_t write);
// Bytes the buffer thread decodes in one pass for a free space; 0 = none.
uint32_t ring_chunk_bytes(uint32_t free_bytes);
// Whether a callback asking for `request` bytes takes them: only when more
// than one full request (and more than this one) is queued, so the reader
// never reaches the writer.
bool ring_callback_takes(uint32_t queued, uint32_t request);
RingSpan ring_split(uint32_t position, uint32_t length);
uint32_t ring_advance(uint32_t position, uint32_t length);

// Zeroes the ring; read position 0, write position 8192.
void music_ring_reset(MusicRing* ring);
// The callback's work: copies `length` bytes at the read position into `out`
// and publishes the new read position, or writes silence when too little is
// queued. Returns the queued bytes seen before taking.
uint32_t music_ring_take(MusicRing* ring, uint8_t* out, uint32_t length);
// The writer's next chunk: where and how much to fill (length 0 = nothing this
// pass). The bytes are filled by the caller, then published with
// music_ring_commit.
struct RingChunk {
    uint32_t position;
    uint32_t length;
};
RingChunk music_ring_claim(const MusicRing* ring);
void music_ring_commit(MusicRing* ring, RingChunk chunk);
