// Handle pools: fixed tables of separately allocated records addressed by
// 1-based creation ordinals. Depends on nothing but the C allocator.
#include "storage/pool.h"

#include <cstdlib>

namespace {

// The two pool kinds differ only in capacity and handle width.
template <typename Pool, uint32_t Capacity>
Pool* create(uint32_t record_size) {
    static_assert(sizeof(Pool::records) == Capacity * sizeof(void*));
    // Cleared as a block (a null pointer is all zero bits on every target):
    // a demo makes a dozen pools of 4096 slots when it loads.
    Pool* pool = static_cast<Pool*>(std::calloc(1, sizeof(Pool)));
    pool->record_size = record_size;
    return pool;
}

template <uint32_t Capacity, typename Pool>
uint32_t add(Pool* pool) {
    if (pool->count >= Capacity) return 0;
    uint32_t handle = pool->count + 1u;
    pool->records[handle - 1] = std::malloc(pool->record_size);
    pool->count = static_cast<decltype(pool->count)>(handle);
    return handle;
}

template <uint32_t Capacity, typename Pool>
void* at(const Pool* pool, uint32_t handle) {
    if (handle == 0 || handle > Capacity || handle > pool->count) return nullptr;
    return pool->records[handle - 1];
}

template <typename Pool>
void destroy(Pool* pool) {
    if (!pool) return;
    for (uint32_t handle = pool->count; handle >= 1; --handle) std::free(pool->records[handle - 1]);
    std::free(pool);
}

}  // namespace

HandlePool* pool_create(uint32_t record_size) {
    return create<HandlePool, POOL_CAPACITY>(record_size);
}

uint16_t pool_add(HandlePool* pool) {
    return static_cast<uint16_t>(add<POOL_CAPACITY>(pool));
}

void* pool_at(const HandlePool* pool, uint32_t handle) {
    return at<POOL_CAPACITY>(pool, handle);
}

uint16_t pool_handle_at(const HandlePool* pool, uint32_t position) {
    if (position == 0 || position > pool->count) return 0;
    return static_cast<uint16_t>(position);
}

void pool_destroy(HandlePool* pool) { destroy(pool); }

SmallHandlePool* small_pool_create(uint32_t record_size) {
    return create<SmallHandlePool, SMALL_POOL_CAPACITY>(record_size);
}

uint8_t small_pool_add(SmallHandlePool* pool) {
    return static_cast<uint8_t>(add<SMALL_POOL_CAPACITY>(pool));
}

void* small_pool_at(const SmallHandlePool* pool, uint32_t handle) {
    return at<SMALL_POOL_CAPACITY>(pool, handle);
}

void small_pool_destroy(SmallHandlePool* pool) { destroy(pool); }
