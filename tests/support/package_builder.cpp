#include "package_builder.h"

#include <zlib.h>

#include <cstring>

std::vector<uint8_t> test_bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> test_compress(const std::vector<uint8_t>& data) {
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(4 + bound);
    uint32_t n = static_cast<uint32_t>(data.size());
    out[0] = n & 0xFF; out[1] = (n >> 8) & 0xFF; out[2] = (n >> 16) & 0xFF; out[3] = (n >> 24) & 0xFF;
    compress2(out.data() + 4, &bound, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(4 + bound);
    return out;
}

std::vector<uint8_t> test_package(const std::vector<TestEntry>& entries) {
    std::vector<uint8_t> out = {0x44, 0x50, 0x01};
    uint32_t offset = static_cast<uint32_t>(3 + 40 * (entries.size() + 1));
    auto put_be = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
    };
    for (const TestEntry& e : entries) {
        char name[32] = {};
        std::memcpy(name, e.name.data(), e.name.size() < 32 ? e.name.size() : 32);
        out.insert(out.end(), name, name + 32);
        put_be(offset);
        put_be(offset + static_cast<uint32_t>(e.bytes.size()) - 1);
        offset += static_cast<uint32_t>(e.bytes.size());
    }
    out.insert(out.end(), 40, 0);
    for (const TestEntry& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

std::vector<uint8_t> test_document_package(const std::string& demo_xml, const std::string& loading_xml) {
    std::vector<TestEntry> entries;
    if (!loading_xml.empty()) entries.push_back({"loading.xmlz", test_compress(test_bytes(loading_xml))});
    entries.push_back({"demo.xmlz", test_compress(test_bytes(demo_xml))});
    return test_package(entries);
}

TestStream::TestStream(std::vector<uint8_t> data) : bytes(std::move(data)) {
    file = fmemopen(bytes.data(), bytes.size(), "rb");
}

TestStream::~TestStream() {
    if (file) fclose(file);
}
