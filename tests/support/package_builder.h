// Builds demo package images in memory for tests, in the player's format,
// and opens them as read-only streams.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "storage/package_format.h"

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
// Package holding PACKAGE_DEMO_ENTRY (and PACKAGE_LOADING_ENTRY when loading_xml is not empty).
std::vector<uint8_t> test_document_package(const std::string& demo_xml,
                                           const std::string& loading_xml = "");

// The compressed model file of a unit square centred on the origin (one
// texture-coordinate set), as a package entry.
std::vector<uint8_t> test_quad_model();

// A demo document showing, for a minute on a blue clear, `objects` red
// copies of "quad.mdl" (test_quad_model) at the middle of an orthographic
// view, each repeated by a grid of a billion over an array of a billion:
// what a typo or a hostile document can ask of one frame.
std::string test_heavy_document(int objects);

// A stream over a copy of the bytes (fmemopen); closes on destruction.
struct TestStream {
    std::vector<uint8_t> bytes;
    FILE* file = nullptr;
    explicit TestStream(std::vector<uint8_t> data);
    ~TestStream();
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;
};
