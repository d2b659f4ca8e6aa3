// Handle pools: append-only tables of separately allocated records addressed
// by 1-based handles (0 = none). Every resource of a demo document lives in one.
// Records never move and are freed only when their pool is destroyed.
#pragma once
#include <cstdint>

constexpr uint32_t POOL_CAPACITY = 4096;
constexpr uint32_t SMALL_POOL_CAPACITY = 255;

struct HandlePool {
    uint32_t record_size;
    void* records[POOL_CAPACITY];   // records[h - 1] is the record of handle h
    uint16_t count;
};

struct SmallHandlePool {
    uint32_t record_size;
    void* records[SMALL_POOL_CAPACITY];
    uint8_t count;
};

HandlePool* pool_create(uint32_t record_size);
uint16_t pool_add(HandlePool* pool);                 // 0 when full; record memory is not cleared
void* pool_at(const HandlePool* pool, uint32_t handle);  // null for 0, above capacity or above count
uint16_t pool_handle_at(const HandlePool* pool, uint32_t position);
void pool_destroy(HandlePool* pool);                 // null does nothing

SmallHandlePool* small_pool_create(uint32_t record_size);
uint8_t small_pool_add(SmallHandlePool* pool);
void* small_pool_at(const SmallHandlePool* pool, uint32_t handle);
void small_pool_destroy(SmallHandlePool* pool);

// Typed lookup: the pool holds records of type T.
template <typename T>
inline T* pool_get(const HandlePool* pool, uint32_t handle) {
    return static_cast<T*>(pool_at(pool, handle));
}
// Calls fn on every record of a pool, first to last; a null pool has none.
template <typename T, typename Fn>
inline void pool_each(const HandlePool* pool, Fn fn) {
    if (!pool) return;
    for (uint32_t h = 1; h <= pool->count; ++h) fn(pool_get<T>(pool, h));
}
template <typename T>
inline T* small_pool_get(const SmallHandlePool* pool, uint32_t handle) {
    return static_cast<T*>(small_pool_at(pool, handle));
}
