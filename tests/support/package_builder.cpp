/*
 * Assembles package images for tests one byte run at a time: entry payloads go through
 * test_compress (a length prefix plus a zlib stream), test_package_record writes one fixed-size
 * directory record, and test_package lays out the header, the directory and the data. test_package
 * works out every entry's offset from the directory's size before any data is appended, so the
 * directory is complete before the first data byte. TestStream keeps its byte buffer as a member,
 * so the buffer lives as long as the fmemopen stream that reads it.
 */
#include "package_builder.h"

#include <zlib.h>

#include <cstring>

#include "document_text.h"
#include "storage/package_format.h"

std::vector<uint8_t> test_bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> test_compress(const std::vector<uint8_t>& data) {
    // compressBound is zlib's worst-case output size; compress2 overwrites `bound` with the actual
    // compressed length, and the resize below trims the spare room.
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(PACKAGE_LENGTH_FIELD_SIZE + bound);
    package_put_le32(out.data(), static_cast<uint32_t>(data.size()));
    // Level 9 is zlib's strongest compression.
    compress2(out.data() + PACKAGE_LENGTH_FIELD_SIZE, &bound, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(PACKAGE_LENGTH_FIELD_SIZE + bound);
    return out;
}

std::vector<uint8_t> test_package_record(const std::string& name, uint32_t start, uint32_t end) {
    std::vector<uint8_t> record(PACKAGE_RECORD_SIZE, 0);
    // A name of PACKAGE_NAME_SIZE bytes or more is cut with no terminating zero; a shorter name
    // keeps the zero fill after it.
    std::memcpy(record.data(), name.data(), name.size() < PACKAGE_NAME_SIZE ? name.size() : PACKAGE_NAME_SIZE);
    package_put_be32(record.data() + PACKAGE_NAME_SIZE, start);
    package_put_be32(record.data() + PACKAGE_NAME_SIZE + 4, end);
    return record;
}

std::vector<uint8_t> test_package(const std::vector<TestEntry>& entries) {
    std::vector<uint8_t> out(PACKAGE_MAGIC, PACKAGE_MAGIC + PACKAGE_HEADER_SIZE);
    // Data starts after the header and entries.size()+1 records, the extra one being the all-zero
    // terminator written below. For example, two entries put the first data byte at header + 3
    // records.
    uint32_t offset = static_cast<uint32_t>(PACKAGE_HEADER_SIZE + PACKAGE_RECORD_SIZE * (entries.size() + 1));
    for (const TestEntry& e : entries) {
        const uint32_t size = static_cast<uint32_t>(e.bytes.size());
        // The end is inclusive: a 10-byte entry at offset 100 records 100..109.
        const std::vector<uint8_t> record = test_package_record(e.name, offset, offset + size - 1);
        out.insert(out.end(), record.begin(), record.end());
        offset += size;
    }
    // An all-zero record ends the directory.
    out.insert(out.end(), PACKAGE_RECORD_SIZE, 0);
    for (const TestEntry& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

std::vector<uint8_t> test_document_package(const std::string& demo_xml, const std::string& loading_xml) {
    std::vector<TestEntry> entries;
    // When present, the loading entry is listed and stored before the demo entry.
    if (!loading_xml.empty()) entries.push_back({PACKAGE_LOADING_ENTRY, test_compress(test_bytes(loading_xml))});
    entries.push_back({PACKAGE_DEMO_ENTRY, test_compress(test_bytes(demo_xml))});
    return test_package(entries);
}

TestStream::TestStream(std::vector<uint8_t> data) : bytes(std::move(data)) {
    // The stream reads the member buffer, not the argument; `file` stays null if fmemopen fails.
    file = fmemopen(bytes.data(), bytes.size(), "rb");
}

TestStream::~TestStream() {
    if (file) fclose(file);
}

std::vector<uint8_t> test_quad_model() {
    // The model layout is a 2-byte vertex count, a texture-set count, a padding byte, then
    // positions, texture coordinates, normals and 16-bit indices, all in host byte order.
    const uint16_t n = 4;
    const uint8_t sets = 1, unused = 0;
    const float positions[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    const float uv[] = {0, 1, 1, 1, 1, 0, 0, 0};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // The two triangles 0-1-2 and 0-2-3 cover the square.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> file;
    const auto append = [&file](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        file.insert(file.end(), bytes, bytes + size);
    };
    append(&n, 2);
    append(&sets, 1);
    append(&unused, 1);
    append(positions, sizeof positions);
    append(uv, sizeof uv);
    append(normals, sizeof normals);
    append(indices, sizeof indices);
    return test_compress(file);
}

std::string test_heavy_document(int objects) {
    const auto v = [](const char* value) { return std::string("<v type=\"static\" value=\"") + value + "\"/>"; };
    const std::string zero = v("0");
    // The grid element holds the values 1e9, 1 and 1, then nine zeros; the array element below
    // holds the single value 1e9.
    std::string grid = "<m type=\"0\">" + v("1e9") + v("1") + v("1");
    for (int i = 0; i < 9; ++i) grid += zero;
    grid += "</m>";
    const std::string array = "<m type=\"1\">" + v("1e9") + "</m>";
    std::string scene = "<Scene name=\"heavy\">";
    for (int i = 0; i < objects; ++i)
        scene += "<o name=\"q\" type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">" + v("0.5") +
                 v("0.5") + zero + zero + zero + zero + v("0.5") + v("0.5") + v("1") +
                 "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/>" + grid + array + "</o>";
    scene += "</Scene>";
    // The one clip lasts 6000 hundredths, a minute, and clears to the "blue" light's colour with
    // both buffers cleared.
    return "<Demo enable_texture_combiners=\"1\" title=\"heavy\"><Data><Model filename=\"quad.mdl\"/>"
           "<Light name=\"blue\"><a>" + zero + zero + zero + "</a><d>" + zero + zero + v("1") + "</d><p>" + zero +
           zero + zero + "</p></Light>" + test_flat_material("red", 1, 0, 0) + scene +
           "<Track1><c id=\"1\" space_before=\"0\" length=\"6000\" offset=\"0\" type=\"0\" rtex=\"0\""
           " clearcolor=\"1\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" +
           test_ortho_camera() + "</c></Track1></Data></Demo>";
}
