// The music ring's arithmetic as tables, the callback's and the writer's steps
// on a real ring, and a two-thread stress run in which every byte is checked
// (built with ThreadSanitizer by the TAV_TSAN option).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/music_ring.h"

namespace {

// ring_free_bytes is (read - write) modulo the ring's 262144 bytes, and ring_chunk_bytes steps up
// with it. With 8192 or 1 byte free it gives nothing. From 8196 to 32767 free it gives 2048, then
// 4096 from 32768, 8192 from 65536 and 16384 from 131072. For read 1000 and write 2000 the free
// space is the 262144 - 2000 bytes up to the end plus the 1000 bytes from the start.
TEST(MusicRing, FreeSpaceChoosesTheChunk) {
    struct Row {
        uint32_t read, write, free_bytes, chunk;
    };
    const Row rows[] = {
        {0, MUSIC_START_WRITE, 262144 - 8192, 16384},   // the first pass
        {8192, 0, 8192, 0},                             // at the margin: nothing
        {8196, 0, 8196, 2048},
        {32767, 0, 32767, 2048},
        {32768, 0, 32768, 4096},
        {65535, 0, 65535, 4096},
        {65536, 0, 65536, 8192},
        {131071, 0, 131071, 8192},
        {131072, 0, 131072, 16384},
        {1000, 2000, 1000 + 262144 - 2000, 16384},   // the free space wraps round the end
        {1, 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "read " << row.read << " write " << row.write);
        EXPECT_EQ(ring_free_bytes(row.read, row.write), row.free_bytes);
        EXPECT_EQ(ring_chunk_bytes(row.free_bytes), row.chunk);
    }
    // The largest chunk holds at the top of the range: 262143 bytes free still gives 16384.
    EXPECT_EQ(ring_chunk_bytes(262143), 16384u);
}

// ring_queued_bytes is (write - read) modulo the ring, and the callback takes only when more than
// the request is queued. With the usual request, 32768 queued bytes are not taken but 32772 are.
// Across the end, read 262144 - 16 and write 32756 queue 16 + 32756 = 32772 bytes.
TEST(MusicRing, CallbackTakesOnlyWhenMoreThanARequestIsQueued) {
    struct Row {
        uint32_t read, write, queued;
        bool takes;
    };
    const Row rows[] = {
        {0, 32768, 32768, false},
        {0, 32772, 32772, true},
        {262144 - 16, 32756, 32772, true},   // queue across the ring's end
        {262144 - 16, 32752, 32768, false},
        {100, 100, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "read " << row.read << " write " << row.write);
        EXPECT_EQ(ring_queued_bytes(row.read, row.write), row.queued);
        EXPECT_EQ(ring_callback_takes(row.queued, MUSIC_REQUEST_BYTES), row.takes);
    }
    // A request larger than usual never runs into the writer.
    EXPECT_FALSE(ring_callback_takes(40000, 40000));
    EXPECT_TRUE(ring_callback_takes(40004, 40000));
}

struct RingFixture : testing::Test {
    // Each test gets a fresh ring on the heap.
    std::unique_ptr<MusicRing> ring = std::make_unique<MusicRing>();
    void SetUp() override {
        music_ring_reset(ring.get());
        // The i / 251 term shifts the pattern so it does not just repeat every 256 bytes, so a
        // copy taken from a wrong offset fails the memcmp.
        for (uint32_t i = 0; i < MUSIC_RING_BYTES; ++i) ring->bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    // Sets the positions directly, bypassing claim and commit, so a test can start from any read
    // and write position it needs.
    void place(uint32_t read, uint32_t write) {
        ring->read.store(read);
        ring->write.store(write);
    }
};

TEST_F(RingFixture, StartsWithSilenceAheadOfTheWriter) {
    // Resetting again over the fixture's pattern shows that the reset zeroes every byte. The 8192
    // bytes between read 0 and write 8192 are the leading silence the callback plays first.
    music_ring_reset(ring.get());
    EXPECT_EQ(ring->read.load(), 0u);
    EXPECT_EQ(ring->write.load(), 8192u);
    for (uint32_t i = 0; i < MUSIC_RING_BYTES; ++i) ASSERT_EQ(ring->bytes[i], 0) << i;
    // With 262144 - 8192 bytes free, the first claim is the largest chunk, 16384 bytes, and it
    // starts at the write position.
    const RingChunk first = music_ring_claim(ring.get());
    EXPECT_EQ(first.position, 8192u);
    EXPECT_EQ(first.length, 16384u);
    music_ring_commit(ring.get(), first);
    EXPECT_EQ(ring->write.load(), 8192u + 16384u);
}

TEST_F(RingFixture, TakeSplitsAtTheRingsEnd) {
    const uint32_t read = MUSIC_RING_BYTES - 1000;
    // The queue is 1000 bytes before the end plus 40000 from the start, 41000 in all. That is more
    // than a request, so the take goes through and returns that count.
    place(read, 40000);
    std::vector<uint8_t> out(MUSIC_REQUEST_BYTES);
    EXPECT_EQ(music_ring_take(ring.get(), out.data(), MUSIC_REQUEST_BYTES), 41000u);
    EXPECT_EQ(0, std::memcmp(out.data(), ring->bytes + read, 1000));
    EXPECT_EQ(0, std::memcmp(out.data() + 1000, ring->bytes, MUSIC_REQUEST_BYTES - 1000));
    // The copy takes 1000 bytes from the end and the rest from offset 0, so read ends at the
    // request size minus 1000.
    EXPECT_EQ(ring->read.load(), MUSIC_REQUEST_BYTES - 1000);
}

TEST_F(RingFixture, ReadEndingAtTheRingsEndWrapsToZero) {
    const uint32_t read = MUSIC_RING_BYTES - MUSIC_REQUEST_BYTES;
    place(read, 40000);
    std::vector<uint8_t> out(MUSIC_REQUEST_BYTES);
    music_ring_take(ring.get(), out.data(), MUSIC_REQUEST_BYTES);
    EXPECT_EQ(0, std::memcmp(out.data(), ring->bytes + read, MUSIC_REQUEST_BYTES));
    // A read that lands exactly on the end is stored as 0, not as MUSIC_RING_BYTES.
    EXPECT_EQ(ring->read.load(), 0u);
}

TEST_F(RingFixture, StarvedRequestPlaysSilenceAndTakesNothing) {
    // Exactly one request is queued, which is not enough, so zeros replace the stale bytes and
    // read stays put.
    place(5000, 5000 + MUSIC_REQUEST_BYTES);
    std::vector<uint8_t> out(MUSIC_REQUEST_BYTES, 0x55);   // stale sound from the last request
    music_ring_take(ring.get(), out.data(), MUSIC_REQUEST_BYTES);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
    EXPECT_EQ(ring->read.load(), 5000u);
}

TEST_F(RingFixture, ChunkPassingTheEndIsClaimedWhole) {
    // Free space is 100000 - (262144 - 2048) modulo the ring, 102048 bytes, which falls in the
    // 8192 band. The chunk is not cut at the end: it splits into 2048 bytes there and 6144 from
    // the start, and the commit wraps write to 6144.
    place(100000, MUSIC_RING_BYTES - 2048);
    const RingChunk chunk = music_ring_claim(ring.get());
    EXPECT_EQ(chunk.length, 8192u);   // 102048 free
    const RingSpan span = ring_split(chunk.position, chunk.length);
    EXPECT_EQ(span.first, 2048u);
    EXPECT_EQ(span.second, 6144u);
    music_ring_commit(ring.get(), chunk);
    EXPECT_EQ(ring->write.load(), 6144u);
}

// Byte k of the writer's stream.
uint8_t stream_byte(uint64_t k) { return static_cast<uint8_t>((k * 2654435761u) >> 13); }

// The buffer thread's and the callback's steps on two threads at random
// request sizes and random pauses. The reader must see the leading silence,
// then every written byte once and in order; a starved request is all silence.
TEST(MusicRingStress, EveryByteArrivesOnceInOrder) {
    auto ring = std::make_unique<MusicRing>();
    music_ring_reset(ring.get());
    // The run ends after 24 MiB plus the leading silence, or after three seconds, whichever comes
    // first.
    constexpr uint64_t TARGET_BYTES = 24u << 20;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<bool> done{false};

    std::thread writer([&] {
        // The fixed seeds give the same pauses and request sizes on every run.
        std::mt19937 random(1);
        uint64_t written = 0;
        while (!done.load(std::memory_order_acquire)) {
            if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            const RingChunk chunk = music_ring_claim(ring.get());
            // A zero-length claim means there is too little free space, so the writer yields and
            // tries again.
            if (chunk.length == 0) {
                std::this_thread::yield();
                continue;
            }
            const RingSpan span = ring_split(chunk.position, chunk.length);
            // The writer fills the bytes before the end, then those from offset 0, in the order
            // the reader sees them, and commits only after both.
            for (uint32_t i = 0; i < span.first; ++i) ring->bytes[chunk.position + i] = stream_byte(written++);
            for (uint32_t i = 0; i < span.second; ++i) ring->bytes[i] = stream_byte(written++);
            music_ring_commit(ring.get(), chunk);
        }
    });

    std::mt19937 random(2);
    std::vector<uint8_t> out(MUSIC_REQUEST_BYTES);
    uint64_t consumed = 0, starved = 0, wrong = 0;
    while (consumed < TARGET_BYTES + MUSIC_START_WRITE && std::chrono::steady_clock::now() < deadline) {
        if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        // The request is a multiple of four from 4 up to MUSIC_REQUEST_BYTES; for example, a draw
        // of 0 asks for 4 bytes.
        const uint32_t request = 4 * (1 + random() % (MUSIC_REQUEST_BYTES / 4));
        // 0xAA marks bytes the take did not write, so skipped bytes count as wrong unless they
        // happen to match.
        std::fill(out.begin(), out.end(), 0xAA);
        const uint32_t queued = music_ring_take(ring.get(), out.data(), request);
        // The take's own rule tells whether this request was served. A starved request must be all
        // zeros and consumes nothing.
        if (!ring_callback_takes(queued, request)) {
            ++starved;
            wrong += static_cast<uint64_t>(request - std::count(out.begin(), out.begin() + request, 0));
            continue;
        }
        for (uint32_t i = 0; i < request; ++i, ++consumed) {
            // The first MUSIC_START_WRITE bytes read are the reset's silence. After that, byte
            // consumed is stream byte consumed - MUSIC_START_WRITE.
            const uint8_t want = consumed < MUSIC_START_WRITE ? 0 : stream_byte(consumed - MUSIC_START_WRITE);
            if (out[i] != want) ++wrong;
        }
    }
    // The release store pairs with the writer's acquire load, so the writer sees done and leaves
    // its loop before the join.
    done.store(true, std::memory_order_release);
    writer.join();
    EXPECT_EQ(wrong, 0u);
    // This keeps a run in which the reader checked almost nothing from passing.
    EXPECT_GT(consumed, 1u << 20) << "the reader hardly ran";
    // The counts are kept as the test's recorded properties.
    RecordProperty("consumed_bytes", std::to_string(consumed));
    RecordProperty("starved_requests", std::to_string(starved));
}

}  // namespace
