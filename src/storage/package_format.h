// The demo package format, shared by the player's reader, the author's tool
// and the test builders: a 3-byte header, 40-byte directory records (32-byte
// zero-padded name, big-endian start and inclusive end), a terminating
// all-zero record, then entry data. A compressed entry is a 4-byte
// little-endian inflated length followed by a zlib stream.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t PACKAGE_MAGIC[3] = {0x44, 0x50, 0x01};   // "DP", format version 1
constexpr uint32_t PACKAGE_HEADER_SIZE = 3;
constexpr uint32_t PACKAGE_NAME_SIZE = 32;
constexpr uint32_t PACKAGE_RECORD_SIZE = 40;
constexpr uint32_t PACKAGE_OFFSETS_SIZE = 8;                // start and inclusive end
constexpr uint32_t PACKAGE_LENGTH_FIELD_SIZE = 4;           // a compressed entry's inflated length
// Largest inflated entry accepted: far beyond any document or model, small
// enough that a damaged length field cannot exhaust memory.
constexpr int64_t PACKAGE_MAX_INFLATED = int64_t(256) << 20;
// Deflate cannot expand better than about 1032:1, so a length beyond this many
// bytes per compressed byte cannot be what the stream holds.
constexpr int64_t PACKAGE_DEFLATE_MAX_RATIO = 1032;

// The two documents, stored compressed under these entry names.
constexpr const char* PACKAGE_DEMO_ENTRY = "demo.xmlz";
constexpr const char* PACKAGE_LOADING_ENTRY = "loading.xmlz";

inline uint32_t package_get_be32(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

inline void package_put_be32(uint8_t* bytes, uint32_t value) {
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

inline int32_t package_get_le32(const uint8_t* bytes) {
    return int32_t(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                   (uint32_t(bytes[3]) << 24));
}

inline void package_put_le32(uint8_t* bytes, uint32_t value) {
    for (uint32_t i = 0; i < PACKAGE_LENGTH_FIELD_SIZE; ++i) bytes[i] = uint8_t(value >> (8 * i));
}
