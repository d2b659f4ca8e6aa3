// Handle pool tests: handle order, capacity limits, out-of-range lookups and
// record stability.
#include <gtest/gtest.h>

#include <cstring>

#include "storage/pool.h"

TEST(Pool, NewPoolIsEmptyAndHandsOutHandlesInOrder) {
    // The argument is the record size in bytes; a new pool holds no records.
    HandlePool* pool = pool_create(24);
    EXPECT_EQ(pool->record_size, 24u);
    EXPECT_EQ(pool->count, 0);
    // Handles start at 1, and an empty pool answers none of them.
    EXPECT_EQ(pool_at(pool, 1), nullptr);
    // Each add returns the next handle in sequence: 1, 2, 3...
    for (uint16_t expected = 1; expected <= 5; ++expected) EXPECT_EQ(pool_add(pool), expected);
    EXPECT_EQ(pool->count, 5);
    // For a pool filled in order, pool_handle_at(pool, 3) gives back handle 3.
    EXPECT_EQ(pool_handle_at(pool, 3), 3);
    pool_destroy(pool);
}

TEST(Pool, FullPoolRefusesAndKeepsCount) {
    HandlePool* pool = pool_create(4);
    // Once POOL_CAPACITY handles are given out, the next add returns 0, which no valid handle
    // uses, and count stays at the capacity.
    for (uint32_t i = 1; i <= POOL_CAPACITY; ++i) ASSERT_EQ(pool_add(pool), i);
    EXPECT_EQ(pool_add(pool), 0);
    EXPECT_EQ(pool->count, POOL_CAPACITY);
    EXPECT_NE(pool_at(pool, POOL_CAPACITY), nullptr);
    // The last handle has a record; the handle just past the capacity has none.
    EXPECT_EQ(pool_at(pool, POOL_CAPACITY + 1), nullptr);
    pool_destroy(pool);

    SmallHandlePool* small = small_pool_create(4);
    // The small pool keeps the same rules up to SMALL_POOL_CAPACITY.
    for (uint32_t i = 1; i <= SMALL_POOL_CAPACITY; ++i) ASSERT_EQ(small_pool_add(small), i);
    EXPECT_EQ(small_pool_add(small), 0);
    EXPECT_EQ(small->count, SMALL_POOL_CAPACITY);
    EXPECT_NE(small_pool_at(small, SMALL_POOL_CAPACITY), nullptr);
    small_pool_destroy(small);
}

TEST(Pool, OutOfRangeHandlesAreNull) {
    HandlePool* pool = pool_create(8);
    pool_add(pool);
    pool_add(pool);
    // 3 is one past the two handles added. 65536 and 0xFFFFFFFF do not fit in 16 bits.
    for (uint32_t handle : {0u, 3u, 4097u, 65536u, 0xFFFFFFFFu}) {
        EXPECT_EQ(pool_at(pool, handle), nullptr) << handle;
    }
    EXPECT_EQ(pool_handle_at(pool, 0), 0);
    EXPECT_EQ(pool_handle_at(pool, 3), 0);
    // 0x10001 cut to 16 bits would be handle 1, which exists.
    EXPECT_EQ(pool_handle_at(pool, 0x10001u), 0);  // must not wrap into a valid handle
    pool_destroy(pool);

    SmallHandlePool* small = small_pool_create(8);
    small_pool_add(small);
    // 256 and 257 cut to 8 bits would be handles 0 and 1.
    for (uint32_t handle : {0u, 2u, 255u, 256u, 257u}) {
        EXPECT_EQ(small_pool_at(small, handle), nullptr) << handle;
    }
    small_pool_destroy(small);
}

TEST(Pool, RecordsStayPutAndHoldTheirContents) {
    struct Record { int32_t value; char name[32]; };
    HandlePool* pool = pool_create(sizeof(Record));
    const uint16_t first = pool_add(pool);
    Record* kept = pool_get<Record>(pool, first);
    kept->value = 42;
    std::strcpy(kept->name, "first");
    // A thousand further adds must not move the first record: the kept pointer is still compared
    // below.
    for (int i = 0; i < 1000; ++i) {
        Record* r = pool_get<Record>(pool, pool_add(pool));
        r->value = i;
    }
    EXPECT_EQ(pool_get<Record>(pool, first), kept);
    EXPECT_EQ(kept->value, 42);
    EXPECT_STREQ(kept->name, "first");
    // The first add took handle 1, so the add made at i = 999 got handle 1001.
    EXPECT_EQ(pool_get<Record>(pool, 1001)->value, 999);
    EXPECT_NE(pool_at(pool, 1), pool_at(pool, 2));
    pool_destroy(pool);
}

TEST(Pool, EmptyPoolsAnswerNoRecordAndNullPoolsAreDestroyedSafely) {
    HandlePool* pool = pool_create(16);
    SmallHandlePool* small = small_pool_create(16);
    // Nothing added yet: no handle, not even 1, reaches storage.
    for (uint32_t handle : {0u, 1u, 2u}) {
        EXPECT_EQ(pool_at(pool, handle), nullptr) << handle;
        EXPECT_EQ(small_pool_at(small, handle), nullptr) << handle;
    }
    pool_destroy(pool);
    small_pool_destroy(small);
    // Destroying a null pool is allowed and does nothing.
    pool_destroy(nullptr);
    small_pool_destroy(nullptr);
}
