// Model files: array layout for 0..3 texture-coordinate sets, damaged files
// that must give an empty mesh, the "Model" element with and without buffer
// objects, and release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "gen/mesh.h"
#include "gl_context.h"
#include "package_builder.h"
#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// A model file with n vertices whose floats count up from `base`, so every
// array is recognisable, and the given indices.
std::vector<uint8_t> model_file(uint16_t n, uint8_t k, const std::vector<uint16_t>& indices, float base = 1.0f) {
    // The header is four bytes: the vertex count's low byte, its high byte, the texcoord set count
    // k, and a fourth byte that the parse tests accept as 0xee.
    std::vector<uint8_t> bytes = {uint8_t(n & 0xff), uint8_t(n >> 8), k, 0xee};
    // Each vertex has 3 position floats, 2 floats per texcoord set and 3 normal floats. For n = 4
    // and k = 2 that is 4 * 10 = 40 floats, or 160 bytes after the header.
    const size_t floats = size_t(n) * (3 + 2 * k + 3);
    for (size_t i = 0; i < floats; ++i) {
        // The floats run on across all arrays. The first normal of n vertices with k sets is
        // therefore base + 3n + 2kn, and the layout test reads that value back.
        const float f = base + float(i);
        uint8_t raw[4];
        // memcpy writes each float in host byte order without a type-punning cast.
        std::memcpy(raw, &f, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    // Indices follow the normals as 16-bit little-endian values with no stored count. The tests
    // expect the parser to take the count from the bytes that remain.
    for (uint16_t index : indices) {
        bytes.push_back(uint8_t(index & 0xff));
        bytes.push_back(uint8_t(index >> 8));
    }
    return bytes;
}

// Two triangles over four vertices. Index 5 is 3, which the layout test reads back.
const std::vector<uint16_t> QUAD_INDICES = {0, 1, 2, 0, 2, 3};

// The mesh's arrays are expected to point into the parsed buffer. `bytes` is declared first so it
// is filled before the constructor body parses it, and it stays alive as long as the mesh.
struct Parsed {
    std::vector<uint8_t> bytes;
    Mesh mesh{};
    bool ok = false;
    explicit Parsed(std::vector<uint8_t> data) : bytes(std::move(data)) {
        ok = mesh_parse_model(&mesh, bytes.data(), bytes.size());
    }
};

// Every count is zero and every array pointer null: the state that a failed parse or load must
// leave behind.
void expect_empty(const Mesh& mesh) {
    EXPECT_EQ(mesh.vertex_count, 0);
    EXPECT_EQ(mesh.index_count, 0u);
    EXPECT_EQ(mesh.texcoord_set_count, 0);
    EXPECT_EQ(mesh.positions, nullptr);
    for (const float* set : mesh.texcoords) EXPECT_EQ(set, nullptr);
    EXPECT_EQ(mesh.normals, nullptr);
    EXPECT_EQ(mesh.indices, nullptr);
}

// A Demo with a models pool and a package holding the given entries.
struct ModelFixture {
    Demo demo{};
    RenderCaps caps{};
    XmlNode* document = nullptr;
    TestStream stream;
    // The package stream is built from the entries. The models pool holds Mesh-sized records that
    // mesh_load_model appends to.
    explicit ModelFixture(const std::vector<TestEntry>& entries) : stream(test_package(entries)) {
        demo.models = pool_create(sizeof(Mesh));
    }
    ~ModelFixture() {
        // Handles run from 1 to count, so each loaded mesh is released before the pool goes away.
        for (uint32_t h = 1; h <= demo.models->count; ++h) mesh_release(pool_get<Mesh>(demo.models, h), &caps);
        pool_destroy(demo.models);
        xml_free(document);
    }
    // Each call frees the previous document, so only one is alive at a time. The new document
    // holds a single Model element, which is passed as the first child. The function returns the
    // pool's last record; when the pool is full, that is an older record.
    Mesh* load(const std::string& filename) {
        xml_free(document);
        document = xml_parse(("<Model filename=\"" + filename + "\"/>").c_str());
        mesh_load_model(demo.models, document->first_child, stream.file, &caps);
        return pool_get<Mesh>(demo.models, demo.models->count);
    }
};

}  // namespace

TEST(MeshParse, ArraysFollowTheLayoutForEverySetCount) {
    for (uint8_t k = 0; k <= 3; ++k) {
        const uint16_t n = 4;
        Parsed p(model_file(n, k, QUAD_INDICES));
        ASSERT_TRUE(p.ok) << int(k);
        const Mesh& m = p.mesh;
        const uint8_t* base = p.bytes.data();
        EXPECT_EQ(m.vertex_count, n);
        EXPECT_EQ(m.texcoord_set_count, k);
        EXPECT_EQ(m.index_count, 6u);
        // Positions start right after the 4-byte header.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.positions), base + 4);
        EXPECT_EQ(m.positions[0], 1.0f);
        // Set 0 starts after 12n bytes of positions and each set takes 8n bytes, so set 1 is at
        // tex + 8n and set 2 at tex + 16n. Sets beyond k stay null.
        const size_t tex = 4 + 12 * n;
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.texcoords[0]), base + tex);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.texcoords[1]), k >= 2 ? base + tex + 8 * n : nullptr);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.texcoords[2]), k == 3 ? base + tex + 16 * n : nullptr);
        // For n = 4 and k = 2: 4 + 28 * 4 = 116.
        const size_t normals = 4 + (12 + 8 * k) * size_t(n);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.normals), base + normals);
        // Without sets, set 0 is the start of the normals.
        if (k == 0) {
            EXPECT_EQ(m.texcoords[0], m.normals);
        }
        // With n = 4 and k = 3 the first normal is float 12 + 24 = 36, whose value is 37.
        EXPECT_EQ(m.normals[0], 1.0f + float(3 * n + 2 * k * n));
        // Indices follow 12n bytes of normals.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.indices), base + normals + 12 * n);
        EXPECT_EQ(m.indices[5], 3);
        // A parse leaves the wireframe and centroid caches unset.
        EXPECT_EQ(m.edge_indices, nullptr);
        EXPECT_EQ(m.centroid, nullptr);
    }
}

TEST(MeshParse, OddTrailingByteIsIgnored) {
    // 3 vertices with 1 set: 4 + 24 * 4 + 6 = 106 bytes. The extra byte makes 107, and 107 - 100 =
    // 7 bytes gives 3 whole indices.
    std::vector<uint8_t> bytes = model_file(3, 1, {0, 1, 2});
    bytes.push_back(0x01);
    Parsed p(std::move(bytes));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.mesh.index_count, 3u);
}

TEST(MeshParse, EmptyModelIsValid) {
    // A header alone with 2 sets and no vertices still parses.
    Parsed p(model_file(0, 2, {}));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.mesh.vertex_count, 0);
    EXPECT_EQ(p.mesh.index_count, 0u);
}

TEST(MeshParse, DamagedFilesGiveAnEmptyMesh) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // With n = 4 and k = 2 the arrays need 160 bytes. Dropping the last byte leaves the normals
    // one byte short.
    std::vector<uint8_t> cut = model_file(4, 2, {});
    cut.resize(cut.size() - 1);  // normals one byte short
    std::vector<uint8_t> big_n = model_file(2, 0, {0, 1, 1});
    // The low byte becomes 0xff and the high byte stays 0, so 255 vertices are announced while the
    // data holds 2 * 6 floats.
    big_n[0] = 0xff;  // announces 255 vertices, holds 2
    const Case cases[] = {
        {"no bytes", {}},
        {"short header", {4, 0, 0}},
        {"four sets", model_file(3, 4, {0, 1, 2})},
        {"arrays cut short", cut},
        {"vertex count past the data", big_n},
        {"index names no vertex", model_file(3, 1, {0, 1, 3})},
        {"indices without vertices", model_file(0, 0, {0, 0, 0})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        Mesh mesh{};
        // Non-zero counts are seeded first, so the test proves that a failing parse resets the
        // record rather than just returning.
        mesh.vertex_count = 9;  // stale values must not survive
        mesh.index_count = 9;
        // An empty case passes a null pointer with size 0.
        EXPECT_FALSE(mesh_parse_model(&mesh, bytes.empty() ? nullptr : bytes.data(), bytes.size())) << c.what;
        expect_empty(mesh);
    }
}

TEST(MeshLoad, ClientArraysWithoutBufferObjects) {
    const std::vector<uint8_t> file = model_file(4, 2, QUAD_INDICES);
    // The package stores the file compressed; the load inflates it into file_data.
    ModelFixture f({{"quad.mdl", test_compress(file)}});
    Mesh* m = f.load("quad.mdl");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "quad.mdl");
    ASSERT_NE(m->file_data, nullptr);
    // file_data holds the inflated file byte for byte, and the arrays point into it.
    EXPECT_EQ(std::memcmp(m->file_data, file.data(), file.size()), 0);
    EXPECT_EQ(m->vertex_count, 4);
    EXPECT_EQ(m->texcoord_set_count, 2);
    EXPECT_EQ(m->index_count, 6u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m->positions), m->file_data + 4);
    // Set 1 starts after 12 position floats and 8 set-0 floats, so its first value is 1 + 20 = 21.
    EXPECT_EQ(m->texcoords[1][0], 1.0f + 12 + 8);
    // caps is zeroed, so vbo is 0 and no buffer object is made.
    for (uint32_t b : m->buffers) EXPECT_EQ(b, 0u);
}

TEST(MeshLoad, MissingOrDamagedEntriesGiveAnEmptyMesh) {
    const std::vector<uint8_t> good = test_compress(model_file(4, 1, QUAD_INDICES));
    std::vector<uint8_t> damaged = good;
    // Flipping bits in the middle of the compressed stream damages it.
    damaged[damaged.size() / 2] ^= 0x5a;
    std::vector<uint8_t> claims_more = good;
    claims_more[0] += 40;  // inflates short of its length field
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> short_model = model_file(4, 1, {});
    // The 60 bytes inflate completely, but n = 4 with one set needs 4 + 4 * 8 * 4 = 132 bytes.
    short_model.resize(60);  // inflates fully, but the arrays need 132 bytes
    const std::vector<uint8_t> cut_model = test_compress(short_model);
    ModelFixture f({{"damaged", damaged},
                    {"claims_more", claims_more},
                    {"truncated", truncated},
                    {"cut_model", cut_model},
                    {"tiny", {1, 2}},
                    {"four_sets", test_compress(model_file(2, 4, {0, 1, 1}))}});
    // With buffers reported as supported, any buffer name left on the record would show that GL
    // objects were made for a failed load.
    f.caps.vbo = 1;  // no GL objects may be made for an empty mesh
    // "absent" is not in the package at all.
    for (const char* name : {"absent", "damaged", "claims_more", "truncated", "cut_model", "tiny", "four_sets"}) {
        Mesh* m = f.load(name);
        // Even a failed load adds a record named after the file.
        ASSERT_NE(m, nullptr) << name;
        EXPECT_STREQ(m->name, name);
        EXPECT_EQ(m->file_data, nullptr) << name;
        expect_empty(*m);
        for (uint32_t b : m->buffers) EXPECT_EQ(b, 0u) << name;
    }
}

TEST(MeshLoad, FullPoolCreatesNothing) {
    ModelFixture f({});
    // This fills the pool. The extra load must not add past POOL_CAPACITY.
    for (uint32_t i = 0; i < POOL_CAPACITY; ++i) f.load("absent");
    f.load("absent");
    EXPECT_EQ(f.demo.models->count, POOL_CAPACITY);
}

TEST(MeshRelease, SafeOnZeroedRecordAndFreesCaches) {
    RenderCaps caps{};
    caps.vbo = 1;
    // With vbo on, release must cope with a record whose pointers and buffer names are all zero.
    Mesh zeroed{};
    mesh_release(&zeroed, &caps);

    ModelFixture f({{"m", test_compress(model_file(3, 0, {0, 1, 2}))}});
    Mesh* m = f.load("m");
    // These caches are attached by hand; release is expected to free them and null the pointers.
    m->edge_indices = static_cast<uint16_t*>(std::malloc(6 * sizeof(uint16_t)));
    m->centroid = static_cast<float*>(std::malloc(3 * sizeof(float)));
    mesh_release(m, &f.caps);
    EXPECT_EQ(m->file_data, nullptr);
    EXPECT_EQ(m->edge_indices, nullptr);
    EXPECT_EQ(m->centroid, nullptr);
    expect_empty(*m);
    // A second release of an already released record.
    mesh_release(m, &f.caps);
}

namespace {

std::vector<uint8_t> buffer_contents(GLenum target, GLuint name) {
    glBindBuffer(target, name);
    // Starting from -1 and reading only a positive size means a failed query yields an empty
    // vector. Unbinding afterwards leaves binding 0, which the caller checks.
    GLint size = -1;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    if (size > 0) glGetBufferSubData(target, 0, size, bytes.data());
    glBindBuffer(target, 0);
    return bytes;
}

std::vector<uint8_t> client_bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

}  // namespace

TEST(MeshGl, BufferObjectsHoldEachArrayForEverySetCount) {
    ASSERT_TRUE(test_gl_context());
    for (uint8_t k = 0; k <= 3; ++k) {
        const uint16_t n = 5;
        // n = 5 with 9 indices, i.e. 18 bytes of index data.
        ModelFixture f({{"m", test_compress(model_file(n, k, {0, 1, 2, 2, 3, 4, 4, 0, 1}))}});
        f.caps = test_gl_caps();
        // The rest of the test needs a context that supports buffer objects.
        ASSERT_EQ(f.caps.vbo, 1);
        Mesh* m = f.load("m");
        ASSERT_EQ(m->vertex_count, n);

        // Present buffers: positions, set 0 always, set 1 with k >= 2, set 2 with k = 3, normals, indices.
        const bool present[MESH_BUFFER_COUNT] = {true, true, k >= 2, k == 3, true, true};
        for (uint32_t slot = 0; slot < MESH_BUFFER_COUNT; ++slot)
            EXPECT_EQ(m->buffers[slot] != 0, present[slot]) << "k=" << int(k) << " slot " << slot;

        // Each buffer must hold exactly the client array it was made from.
        EXPECT_EQ(buffer_contents(GL_ARRAY_BUFFER, m->buffers[MESH_BUFFER_POSITIONS]), client_bytes(m->positions, 12 * n));
        // With k = 0 set 0 is 8n bytes from the normals.
        EXPECT_EQ(buffer_contents(GL_ARRAY_BUFFER, m->buffers[MESH_BUFFER_TEXCOORD0]), client_bytes(m->texcoords[0], 8 * n));
        if (k >= 2) {
            EXPECT_EQ(buffer_contents(GL_ARRAY_BUFFER, m->buffers[MESH_BUFFER_TEXCOORD1]), client_bytes(m->texcoords[1], 8 * n));
        }
        if (k == 3) {
            EXPECT_EQ(buffer_contents(GL_ARRAY_BUFFER, m->buffers[MESH_BUFFER_TEXCOORD2]), client_bytes(m->texcoords[2], 8 * n));
        }
        EXPECT_EQ(buffer_contents(GL_ARRAY_BUFFER, m->buffers[MESH_BUFFER_NORMALS]), client_bytes(m->normals, 12 * n));
        // 9 indices of 2 bytes each.
        EXPECT_EQ(buffer_contents(GL_ELEMENT_ARRAY_BUFFER, m->buffers[MESH_BUFFER_INDICES]), client_bytes(m->indices, 18));
        // The client arrays stay for drawing without buffers and for the centroid.
        EXPECT_NE(m->file_data, nullptr);

        // The load must leave both buffer bindings at 0.
        GLint bound = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);

        uint32_t names[MESH_BUFFER_COUNT];
        // The names are copied so they can still be checked whatever release does to the record.
        std::memcpy(names, m->buffers, sizeof names);
        mesh_release(m, &f.caps);
        for (uint32_t name : names) {
            if (name != 0) {
                // glIsBuffer being false shows the name was deleted.
                EXPECT_FALSE(glIsBuffer(name));
            }
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(MeshGl, NoBufferObjectsWhenCapsSayNo) {
    ASSERT_TRUE(test_gl_context());
    ModelFixture f({{"m", test_compress(model_file(3, 1, {0, 1, 2}))}});
    f.caps = test_gl_caps();
    f.caps.vbo = 0;
    Mesh* m = f.load("m");
    for (uint32_t b : m->buffers) EXPECT_EQ(b, 0u);
    EXPECT_EQ(m->vertex_count, 3);
    EXPECT_EQ(m->indices[2], 2);
    // Three vertices have 36 bytes of positions after the 4-byte header, so set 0 starts at byte
    // 40.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m->texcoords[0]), m->file_data + 4 + 36);
}
