// The music ring driven by any interleaving of the buffer thread's passes and
// the audio callback's requests of any length: the writer fills each claimed
// chunk with the stream's bytes as the thread does (split at the ring's end),
// the reader checks that every byte it takes is the next byte of the stream,
// after the start-up silence, and that a refused request is silence. The
// positions stay inside the ring and the writer never reaches the reader.
// Also the pure arithmetic on arbitrary positions and lengths.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/music_ring.h"

namespace {

// The music stream's bytes after the start-up silence: a pattern whose
// period is not a multiple of the ring's length, so that bytes a lap early or
// late never match. Kept as a table (one period, then a ring's length again)
// so that any run of at most a ring's length is one contiguous copy or
// comparison: the per-byte loops were most of the target's time.
constexpr uint64_t STREAM_PERIOD = MUSIC_RING_BYTES + 4093;

const uint8_t* stream_table() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> bytes(STREAM_PERIOD + MUSIC_RING_BYTES);
        for (uint64_t j = 0; j < bytes.size(); ++j) {
            const uint64_t k = j % STREAM_PERIOD;
            bytes[j] = uint8_t((k * 131u) ^ (k >> 8) ^ (k >> 15) ^ 0x5A);
        }
        return bytes;
    }();
    return table.data();
}

// Stream bytes from k on, for `length` (at most a ring's length) bytes past the silence.
const uint8_t* stream_at(uint64_t k) { return stream_table() + (k - MUSIC_START_WRITE) % STREAM_PERIOD; }

// Whether `bytes` are the stream's bytes k .. k + length - 1.
bool is_stream(const uint8_t* bytes, uint64_t k, uint32_t length) {
    static const std::vector<uint8_t> silence(MUSIC_START_WRITE, 0);
    const uint32_t silent = k < MUSIC_START_WRITE ? uint32_t(std::min<uint64_t>(MUSIC_START_WRITE - k, length)) : 0;
    return std::memcmp(bytes, silence.data(), silent) == 0 &&
           std::memcmp(bytes + silent, stream_at(k + silent), length - silent) == 0;
}

uint32_t read32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void check_arithmetic(uint32_t position, uint32_t length) {
    position %= MUSIC_RING_BYTES;
    const RingSpan span = ring_split(position, length % (MUSIC_RING_BYTES + 1));
    if (span.first + span.second != length % (MUSIC_RING_BYTES + 1)) __builtin_trap();
    if (position + span.first > MUSIC_RING_BYTES || span.second > position) __builtin_trap();
    if (ring_advance(position, length) >= MUSIC_RING_BYTES) __builtin_trap();
    const uint32_t other = length % MUSIC_RING_BYTES;
    if (ring_free_bytes(position, other) + ring_queued_bytes(position, other) != MUSIC_RING_BYTES) __builtin_trap();
    const uint32_t free_bytes = ring_free_bytes(position, other);
    if (ring_chunk_bytes(free_bytes) >= free_bytes && ring_chunk_bytes(free_bytes) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<MusicRing> ring = std::make_unique<MusicRing>();
    static std::vector<uint8_t> out(2 * MUSIC_RING_BYTES);
    static const std::vector<uint8_t> silence(2 * MUSIC_RING_BYTES, 0);
    music_ring_reset(ring.get());
    uint64_t written = MUSIC_START_WRITE;   // stream bytes the writer has published
    uint64_t taken = 0;                     // stream bytes the reader has taken

    constexpr size_t STEP_BYTES = 5;
    for (size_t at = 0; at + STEP_BYTES <= size; at += STEP_BYTES) {
        const uint8_t op = data[at];
        const uint32_t value = read32(data + at + 1);
        if (op % 4 == 0) {   // the buffer thread's pass
            const RingChunk chunk = music_ring_claim(ring.get());
            if (chunk.position != written % MUSIC_RING_BYTES) __builtin_trap();
            if (chunk.length == 0) continue;
            const RingSpan span = ring_split(chunk.position, chunk.length);
            std::memcpy(ring->bytes + chunk.position, stream_at(written), span.first);
            std::memcpy(ring->bytes, stream_at(written + span.first), span.second);
            music_ring_commit(ring.get(), chunk);
            written += chunk.length;
            if (written - taken >= MUSIC_RING_BYTES) __builtin_trap();   // the writer reached the reader
        } else if (op % 4 == 3) {
            check_arithmetic(value, read32(data + at + 1) * 2654435761u);
        } else {             // a callback request; the device asks for at most what fits twice
            const uint32_t length = value % (2 * MUSIC_RING_BYTES);
            std::memset(out.data(), 0xEE, length);
            const uint32_t queued = music_ring_take(ring.get(), out.data(), length);
            if (queued != written - taken) __builtin_trap();
            if (ring_callback_takes(queued, length)) {
                if (length > MUSIC_RING_BYTES || !is_stream(out.data(), taken, length)) __builtin_trap();
                taken += length;
            } else if (std::memcmp(out.data(), silence.data(), length) != 0) {
                __builtin_trap();
            }
        }
        const uint32_t read = ring->read.load(), write = ring->write.load();
        if (read >= MUSIC_RING_BYTES || write >= MUSIC_RING_BYTES) __builtin_trap();
        if (read != taken % MUSIC_RING_BYTES || write != written % MUSIC_RING_BYTES) __builtin_trap();
    }
    return 0;
}
