// `tavtool model`: OBJ files converted by the tool load back in the player
// with the same vertices and triangles; faulty inputs are refused; OBJ text
// in memory converts as the file does.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "gen/mesh.h"
#include "package/obj_model.h"
#include "package_builder.h"
#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"
#include "temp_dir.h"

namespace {

using Vec3 = std::array<float, 3>;

// One run of the tool on an OBJ text. The status stays -1 unless the command ran, and parsed
// becomes true only when the output inflated to exactly its stated size and the player's parser
// accepted it.
struct Converted {
    int status = -1;
    std::string messages;
    std::vector<uint8_t> entry;   // the tool's output file
    std::vector<uint8_t> file;    // the inflated model file
    Mesh mesh{};
    bool parsed = false;
};

// Writes the OBJ text, runs the tool, and parses its output like the player.
void convert(const std::string& obj, Converted* out) {
    TempDir dir;
    const std::filesystem::path in = dir.file("in.obj"), result = dir.file("out.mdl");
    std::ofstream(in) << obj;
    // The status is the tool's exit status. The input and output paths are wrapped in single
    // quotes so the command line keeps each one as a single argument.
    out->status = run_command(std::string(TAV_TAVTOOL_PATH) + " model '" + in.string() + "' '" + result.string() + "'",
                              &out->messages, true);
    // When the tool refuses, it writes no output file, so entry stays empty; the refusal tests
    // check exactly that.
    std::ifstream stream(result, std::ios::binary);
    if (!stream) return;
    out->entry.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    // Fewer than four bytes cannot hold the size prefix, so such output is left unparsed.
    if (out->entry.size() < 4) return;
    // The first four bytes are the inflated size, least significant byte first. For example, bytes
    // 2C 01 00 00 give 0x012C = 300. The zlib stream follows them.
    const uLongf size = uLongf(out->entry[0]) | uLongf(out->entry[1]) << 8 | uLongf(out->entry[2]) << 16 |
                        uLongf(out->entry[3]) << 24;
    out->file.resize(size);
    uLongf produced = size;
    // Inflation must report Z_OK and fill exactly the announced size; a shorter result counts as
    // unparsed.
    if (uncompress(out->file.data(), &produced, out->entry.data() + 4, uLong(out->entry.size() - 4)) != Z_OK ||
        produced != size)
        return;
    out->parsed = mesh_parse_model(&out->mesh, out->file.data(), out->file.size());
}

// Positions and normals are packed three floats per vertex, so vertex v starts at float 3v. For
// example, vertex 2 reads floats 6 to 8.
Vec3 position(const Mesh& m, uint32_t v) { return {m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]}; }
Vec3 normal(const Mesh& m, uint32_t v) { return {m.normals[3 * v], m.normals[3 * v + 1], m.normals[3 * v + 2]}; }

Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(Vec3 a) { return std::sqrt(dot(a, a)); }

// A cube of side 2 about the origin, faces wound counter-clockwise from outside.
const char* const CUBE_POSITIONS =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
// Each face is a quad of 1-based vertex numbers, so the tool must split every one into two
// triangles.
const char* const CUBE_FACES =
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n";

// Every triangle faces outward from the origin and the faces cover 24 square units.
void expect_closed_cube(const Mesh& m) {
    // Six quads make twelve triangles of three indices each: 36.
    ASSERT_EQ(m.index_count, 36u);
    float area = 0;
    for (uint32_t t = 0; t < m.index_count; t += 3) {
        const Vec3 a = position(m, m.indices[t]), b = position(m, m.indices[t + 1]), c = position(m, m.indices[t + 2]);
        // The cross product of two edges is perpendicular to the triangle, and its length is twice
        // the triangle's area.
        const Vec3 n = cross(sub(b, a), sub(c, a));
        const Vec3 centre = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
        // The cube is centred on the origin, so a normal pointing away from the triangle's
        // centroid-to-origin direction gives a positive dot product. A triangle wound the other
        // way gives a negative one.
        EXPECT_GT(dot(n, centre), 0.0f) << "triangle " << t / 3 << " faces inward";
        area += length(n) / 2;
    }
    // Six faces of side 2 give 6 × 4 = 24. A missing or duplicated triangle would change the sum
    // by at least 2.
    EXPECT_NEAR(area, 24.0f, 1e-4f);
}

}  // namespace

TEST(ModelTool, QuadWithTexcoordsAndNormalsRoundTrips) {
    Converted c;
    convert(
        "v 0 0 0\nv 2 0 0\nv 2 3 0\nv 0 3 0\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 0.25\n"
        "vn 0 0 1\n"
        "f 1/1/1 2/2/1 3/3/1 4/4/1\n",
        &c);
    ASSERT_EQ(c.status, 0) << c.messages;
    ASSERT_TRUE(c.parsed);
    const Mesh& m = c.mesh;
    EXPECT_EQ(m.vertex_count, 4);
    EXPECT_EQ(m.texcoord_set_count, 1);
    ASSERT_EQ(m.index_count, 6u);
    // In the layout the package tests build by hand, byte 3 follows the two-byte vertex count and
    // the one-byte set count, and it is written as zero.
    EXPECT_EQ(c.file[3], 0);
    // Each vertex keeps its position, its normal and its coordinate with t = 1 - v.
    const std::map<std::array<float, 2>, std::array<float, 2>> texcoord_of = {
        {{0, 0}, {0, 1}}, {{2, 0}, {1, 1}}, {{2, 3}, {1, 0}}, {{0, 3}, {0, 0.75f}}};
    // The quad lies in z = 0, so x and y alone pick out each vertex in the map. at() throws if the
    // tool moved a position. The expected t is 1 - v; for example, vt 0 0.25 must come out as (0,
    // 0.75).
    for (uint32_t v = 0; v < m.vertex_count; ++v) {
        const Vec3 p = position(m, v);
        const std::array<float, 2> st = {m.texcoords[0][2 * v], m.texcoords[0][2 * v + 1]};
        EXPECT_EQ(st, texcoord_of.at({p[0], p[1]})) << v;
        EXPECT_EQ(normal(m, v), (Vec3{0, 0, 1}));
    }
    float area = 0;
    for (uint32_t t = 0; t < 6; t += 3) {
        const Vec3 n = cross(sub(position(m, m.indices[t + 1]), position(m, m.indices[t])),
                             sub(position(m, m.indices[t + 2]), position(m, m.indices[t])));
        // A positive z component means the triangle still runs counter-clockwise seen from +z, as
        // the OBJ quad did.
        EXPECT_GT(n[2], 0.0f);  // winding kept: counter-clockwise seen from +z
        area += length(n) / 2;
    }
    // Two triangles covering a 2 by 3 rectangle: 6 square units.
    EXPECT_NEAR(area, 6.0f, 1e-5f);
}

// With no vn lines, the eight corners are shared by all faces that use them, so exactly 8 vertices
// remain.
TEST(ModelTool, CubeWithoutNormalsGetsSmoothNormalsAndSharedVertices) {
    Converted c;
    convert(std::string(CUBE_POSITIONS) + CUBE_FACES, &c);
    ASSERT_EQ(c.status, 0) << c.messages;
    ASSERT_TRUE(c.parsed);
    const Mesh& m = c.mesh;
    EXPECT_EQ(m.vertex_count, 8);
    EXPECT_EQ(m.texcoord_set_count, 0);
    expect_closed_cube(m);
    // Each corner is (±1, ±1, ±1), with length √3. A normal averaged over its three faces
    // therefore points along the position, equal to p / √3. For example, corner (1, 1, 1) gives
    // (0.577, 0.577, 0.577).
    const float third = 1.0f / std::sqrt(3.0f);
    for (uint32_t v = 0; v < m.vertex_count; ++v) {
        const Vec3 p = position(m, v), n = normal(m, v);
        for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(n[axis], p[axis] * third, 1e-5f) << v;
    }
}

// Every corner meets three faces with different vn indices. Vertices differing in normal are not
// merged, so 8 × 3 = 24.
TEST(ModelTool, CornersWithDifferentNormalsStaySeparate) {
    Converted c;
    convert(std::string(CUBE_POSITIONS) +
                "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn 1 0 0\nvn -1 0 0\n"
                "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
                "f 3//4 4//4 8//4 7//4\nf 2//5 3//5 7//5 6//5\nf 1//6 5//6 8//6 4//6\n",
            &c);
    ASSERT_EQ(c.status, 0) << c.messages;
    ASSERT_TRUE(c.parsed);
    EXPECT_EQ(c.mesh.vertex_count, 24);
    expect_closed_cube(c.mesh);
    // Each corner carries its face's normal.
    for (uint32_t t = 0; t < c.mesh.index_count; t += 3) {
        // All three corners of a triangle must carry the same face normal. A merge across faces
        // would show up as a mismatch here.
        const Vec3 n = normal(c.mesh, c.mesh.indices[t]);
        EXPECT_EQ(n, normal(c.mesh, c.mesh.indices[t + 1]));
        EXPECT_EQ(n, normal(c.mesh, c.mesh.indices[t + 2]));
    }
}

TEST(ModelTool, OutputLoadsAsAPackageEntry) {
    Converted c;
    convert(std::string(CUBE_POSITIONS) + CUBE_FACES, &c);
    ASSERT_EQ(c.status, 0) << c.messages;
    // The tool's output goes into a package unchanged, so this checks that the stored entry
    // format, size prefix included, is what the player loads.
    TestStream stream(test_package({{"cube.mdl", c.entry}}));
    Demo demo{};
    demo.models = pool_create(sizeof(Mesh));
    XmlNode* document = xml_parse("<Model filename=\"cube.mdl\"/>");
    RenderCaps caps{};
    mesh_load_model(demo.models, document->first_child, stream.file, &caps);
    // The loaded model is expected at index 1 of the pool.
    Mesh* m = pool_get<Mesh>(demo.models, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vertex_count, 8);
    ASSERT_EQ(m->index_count, 36u);
    // 8 vertices × 3 floats × 4 bytes = 96 bytes of positions, and 36 indices × 2 bytes. The
    // player's copy must match the test's own parse byte for byte.
    EXPECT_EQ(std::memcmp(m->positions, c.mesh.positions, 8 * 12), 0);
    EXPECT_EQ(std::memcmp(m->indices, c.mesh.indices, 36 * 2), 0);
    // The mesh is released before the pool that holds it is destroyed.
    mesh_release(m, &caps);
    xml_free(document);
    pool_destroy(demo.models);
}

TEST(ModelTool, PentagonIsTriangulated) {
    Converted c;
    // The five points run counter-clockwise in z = 0. Splitting them gives three triangles (9
    // indices), and the computed normal faces +z.
    convert("v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nf 1 2 3 4 5\n", &c);
    ASSERT_EQ(c.status, 0) << c.messages;
    ASSERT_TRUE(c.parsed);
    EXPECT_EQ(c.mesh.vertex_count, 5);
    EXPECT_EQ(c.mesh.index_count, 9u);
    for (uint32_t v = 0; v < 5; ++v) EXPECT_EQ(normal(c.mesh, v), (Vec3{0, 0, 1}));
}

TEST(ModelTool, MoreThan65535VerticesIsAnError) {
    // 21846 separate triangles: 65538 distinct vertices.
    std::string obj;
    // No two triangles share a position, so each triangle adds three vertices: 21846 × 3 = 65538,
    // three past the 65535 limit.
    const int triangles = 21846;
    for (int t = 0; t < triangles; ++t) {
        obj += "v " + std::to_string(t) + " 0 0\nv " + std::to_string(t) + " 1 0\nv " + std::to_string(t) + " 0 1\n";
        obj += "f " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " + std::to_string(3 * t + 3) + "\n";
    }
    Converted c;
    convert(obj, &c);
    EXPECT_NE(c.status, 0);
    // The refusal must name the limit, and no output file may be written.
    EXPECT_NE(c.messages.find("65535"), std::string::npos) << c.messages;
    EXPECT_TRUE(c.entry.empty());  // nothing written
}

TEST(ModelTool, ExactlyOneTexcoordSetAndMissingCoordinatesReadZero) {
    Converted c;
    // Only the first face uses the single vt. The second face reuses corners 2 and 3 without one.
    // A vertex is kept per position-and-coordinate pair, so those two corners appear twice: 3 + 3
    // = 6.
    convert("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\nf 2 4 3\n", &c);
    ASSERT_EQ(c.status, 0) << c.messages;
    ASSERT_TRUE(c.parsed);
    EXPECT_EQ(c.mesh.texcoord_set_count, 1);
    // Corners 2 and 3 appear with and without a coordinate: 3 + 3 vertices.
    EXPECT_EQ(c.mesh.vertex_count, 6);
    const Mesh& m = c.mesh;
    // indices[5] is the last corner of the second face, i.e. OBJ vertex 3 without a coordinate, so
    // its coordinate must read (0, 0).
    const uint32_t last = m.indices[5];
    EXPECT_EQ(m.texcoords[0][2 * last], 0.0f);
    EXPECT_EQ(m.texcoords[0][2 * last + 1], 0.0f);
}

TEST(ModelTool, RefusesFilesWithoutFacesAndMissingFiles) {
    Converted empty;
    convert("v 0 0 0\nv 1 0 0\n", &empty);
    EXPECT_NE(empty.status, 0);
    EXPECT_NE(empty.messages.find("no faces"), std::string::npos) << empty.messages;
    EXPECT_TRUE(empty.entry.empty());

    std::string output;
    TempDir dir;
    EXPECT_NE(run_command(std::string(TAV_TAVTOOL_PATH) + " model '" + dir.file("absent.obj").string() + "' '" +
                              dir.file("out.mdl").string() + "'",
                          &output, true),
              0);
    // A missing input must leave no partial output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mdl")));
}

// The in-memory conversion (the fuzz target's and the font's way in) writes
// the same model file as the conversion of the file, and names its label
// when it refuses.
TEST(ModelTool, TextConvertsAsTheFileDoes) {
    // The cases are the cube, a pentagon mixing the v/vt/vn, v/vt, v and v//vn corner forms in one
    // face, and a triangle given by negative indices counted back from the last vertex.
    const std::string texts[] = {
        std::string(CUBE_POSITIONS) + CUBE_FACES,
        "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/1 4 5//1\n",
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n",
    };
    for (const std::string& obj : texts) {
        SCOPED_TRACE(obj);
        TempDir dir;
        std::ofstream(dir.file("in.obj")) << obj;
        std::vector<uint8_t> from_file, from_text;
        std::string error;
        ASSERT_TRUE(model_file_from_obj(dir.file("in.obj").string(), &from_file, &error)) << error;
        ASSERT_TRUE(model_file_from_obj_text(obj, "in memory", &from_text, &error)) << error;
        // The in-memory path and the file path must produce byte-identical model files.
        EXPECT_EQ(from_text, from_file);
    }
    std::vector<uint8_t> out;
    std::string error;
    // Vertices 2 and 3 do not exist. rfind with position 0 tests that the error starts with the
    // label followed by ": ".
    EXPECT_FALSE(model_file_from_obj_text("v 0 0 0\nf 1 2 3\n", "glyph 7", &out, &error));
    EXPECT_EQ(error.rfind("glyph 7: ", 0), 0u) << error;
}

// Only the statements a model is made of reach the reader: a skin weight with
// a joint number no int holds (undefined in the reader), a material library
// that does not exist, lines, points and tags change nothing, with \n, \r\n
// or \r line ends; a refusal still names the right line.
TEST(ModelTool, StatementsAModelDoesNotKeepArePassedOver) {
    const std::string plain = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\ng side\ns 1\nf 1/1/1 2/1/1 3/1/1\n";
    // Besides the skipped statements, the extra text has a vw line indented by one space, with a
    // value far beyond float range.
    const std::string extra =
        "# comment\nmtllib missing.mtl\nv 0 0 0\nv 1 0 0\n vw 3 1e60 0.5\nv 0 1 0\nvt 0 0\nvn 0 0 1\nusemtl gold\n"
        "g side\ns 1\nl 1 2\np 3\nt crease 2/1 0\nf 1/1/1 2/1/1 3/1/1\n";
    std::vector<uint8_t> expected, out;
    std::string error;
    ASSERT_TRUE(model_file_from_obj_text(plain, "plain", &expected, &error)) << error;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string text = extra;
        // The search resumes after the inserted text. For "\r\n" that is two characters on, so the
        // new line feed is not replaced again. For "\r" the next search starts just after it.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + std::strlen(end)))
            text.replace(at, 1, end);
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_TRUE(model_file_from_obj_text(text, "extra", &out, &error)) << error;
        EXPECT_EQ(out, expected);
    }
    EXPECT_FALSE(model_file_from_obj_text("# one\nvw 1 2\nv 0 0 0\nf 1 2 x\n", "bad", &out, &error));
    EXPECT_EQ(error.rfind("bad: ", 0), 0u) << error;
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;
}
