// Builds demo package images in memory for tests, in the player's format,
// and opens them as read-only streams.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TestEntry {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> test_bytes(const std::string& text);
// 4-byte little-endian length, then a zlib stream of the data.
std::vector<uint8_t> test_compress(const std::vector<uint8_t>& data);
// One 40-byte directory record: the name cut or zero-padded to 32 bytes, then
// the big-endian start and inclusive end.
std::vector<uint8_t> test_package_record(const std::string& name, uint32_t start, uint32_t end);
// Header, directory with a terminating record, data back to back.
std::vector<uint8_t> test_package(const std::vector<TestEntry>& entries);
// Package holding "demo.xmlz" (and "loading.xmlz" when loading_xml is not empty).
std::vector<uint8_t> test_document_package(const std::string& demo_xml,
                                           const std::string& loading_xml = "");

// A stream over a copy of the bytes (fmemopen); closes on destruction.
struct TestStream {
    std::vector<uint8_t> bytes;
    FILE* file = nullptr;
    explicit TestStream(std::vector<uint8_t> data);
    ~TestStream();
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;
};
