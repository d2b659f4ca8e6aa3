#include "package_builder.h"

#include <zlib.h>

#include <cstring>

#include "storage/package_format.h"

std::vector<uint8_t> test_bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> test_compress(const std::vector<uint8_t>& data) {
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(PACKAGE_LENGTH_FIELD_SIZE + bound);
    package_put_le32(out.data(), static_cast<uint32_t>(data.size()));
    compress2(out.data() + PACKAGE_LENGTH_FIELD_SIZE, &bound, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(PACKAGE_LENGTH_FIELD_SIZE + bound);
    return out;
}

std::vector<uint8_t> test_package_record(const std::string& name, uint32_t start, uint32_t end) {
    std::vector<uint8_t> record(PACKAGE_RECORD_SIZE, 0);
    std::memcpy(record.data(), name.data(), name.size() < PACKAGE_NAME_SIZE ? name.size() : PACKAGE_NAME_SIZE);
    package_put_be32(record.data() + PACKAGE_NAME_SIZE, start);
    package_put_be32(record.data() + PACKAGE_NAME_SIZE + 4, end);
    return record;
}

std::vector<uint8_t> test_package(const std::vector<TestEntry>& entries) {
    std::vector<uint8_t> out(PACKAGE_MAGIC, PACKAGE_MAGIC + PACKAGE_HEADER_SIZE);
    uint32_t offset = static_cast<uint32_t>(PACKAGE_HEADER_SIZE + PACKAGE_RECORD_SIZE * (entries.size() + 1));
    for (const TestEntry& e : entries) {
        const uint32_t size = static_cast<uint32_t>(e.bytes.size());
        const std::vector<uint8_t> record = test_package_record(e.name, offset, offset + size - 1);
        out.insert(out.end(), record.begin(), record.end());
        offset += size;
    }
    out.insert(out.end(), PACKAGE_RECORD_SIZE, 0);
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
