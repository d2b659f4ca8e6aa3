// The OBJ conversion: a Wavefront OBJ file into the player's model file and
// into a model entry for a package (4-byte little-endian length, then a zlib
// stream of the model file). Polygons are triangulated, corners that share
// position, normal and texture coordinate become one vertex, and corners
// without a normal get the smooth normal of their position.
// Depends on tinyobjloader (OBJ reading), core/files (reading the file), the
// package writer (compression),
// gen/mesh.h (the model file layout).
#include "package/obj_model.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "gen/mesh.h"
#include "core/files.h"
#include "package/package_writer.h"

namespace {

constexpr int OBJ_NONE = -1;   // tinyobj's index for an absent normal or texture coordinate

struct Corner {
    int position;
    int normal;     // OBJ_NONE: smooth normal of the position
    int texcoord;   // OBJ_NONE: (0, 0)
    bool operator==(const Corner&) const = default;
};

struct CornerHash {
    size_t operator()(const Corner& c) const {
        uint64_t h = uint32_t(c.position);
        h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(c.normal);
        h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(c.texcoord);
        return size_t(h ^ (h >> 29));
    }
};

using Vec3 = std::array<float, 3>;

Vec3 attrib_vec3(const std::vector<tinyobj::real_t>& values, int index) {
    const size_t i = 3 * size_t(index);
    return {float(values[i]), float(values[i + 1]), float(values[i + 2])};
}

Vec3 vec_sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float vec_dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float vec_length(const Vec3& a) { return std::sqrt(vec_dot(a, a)); }

// The angle of a triangle's corner between the edges to its two neighbours.
float corner_angle(const Vec3& corner, const Vec3& next, const Vec3& previous) {
    const Vec3 u = vec_sub(next, corner), v = vec_sub(previous, corner);
    const float lengths = vec_length(u) * vec_length(v);
    if (lengths <= 0) return 0;
    return std::acos(std::clamp(vec_dot(u, v) / lengths, -1.0f, 1.0f));
}

// Face normals around each position weighted by the corner angle, so that the
// result does not depend on how polygons were split into triangles.
std::vector<Vec3> smooth_normals(const tinyobj::attrib_t& attrib, const std::vector<Corner>& triangles) {
    std::vector<Vec3> normals(attrib.vertices.size() / 3, Vec3{0, 0, 0});
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const Vec3 p[3] = {attrib_vec3(attrib.vertices, triangles[t].position),
                           attrib_vec3(attrib.vertices, triangles[t + 1].position),
                           attrib_vec3(attrib.vertices, triangles[t + 2].position)};
        const Vec3 u = vec_sub(p[1], p[0]), v = vec_sub(p[2], p[0]);
        Vec3 n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = vec_length(n);
        if (length <= 0) continue;  // a degenerate triangle has no direction
        for (float& axis : n) axis /= length;
        for (size_t k = 0; k < 3; ++k) {
            const float weight = corner_angle(p[k], p[(k + 1) % 3], p[(k + 2) % 3]);
            for (size_t axis = 0; axis < 3; ++axis) normals[size_t(triangles[t + k].position)][axis] += weight * n[axis];
        }
    }
    for (Vec3& n : normals) {
        const float length = vec_length(n);
        if (length > 0) n = {n[0] / length, n[1] / length, n[2] / length};
    }
    return normals;
}

void append_bytes(std::vector<uint8_t>* out, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

void append_floats(std::vector<uint8_t>* out, const std::vector<float>& values) {
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        const uint8_t le[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
        append_bytes(out, le, sizeof le);
    }
}

tinyobj::ObjReaderConfig obj_config() {
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    return config;
}

// The statements a model is made of: positions, texture coordinates,
// normals, faces and their grouping. The reader is given only these (every
// other line is left empty, so line numbers in its messages stay right): the
// rest carry nothing a model file keeps, and the reader is not safe on all of
// them (a skin weight "vw" casts its joint number to int unchecked: undefined
// for a number no int holds). Material libraries are not followed either.
constexpr const char* MODEL_STATEMENTS[] = {"v", "vt", "vn", "f", "o", "g", "s"};

bool is_line_end(char c) { return c == '\n' || c == '\r'; }   // as the reader splits lines
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string model_statements(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && !is_line_end(text[end])) ++end;
        size_t word = at;
        while (word < end && is_blank(text[word])) ++word;
        size_t word_end = word;
        while (word_end < end && !is_blank(text[word_end])) ++word_end;
        const std::string keyword = text.substr(word, word_end - word);
        for (const char* statement : MODEL_STATEMENTS) {
            if (keyword == statement) {
                kept.append(text, at, end - at);
                break;
            }
        }
        while (end < text.size() && is_line_end(text[end])) kept.push_back(text[end++]);
        at = end;
    }
    return kept;
}

// A message of tinyobj's reader without its trailing line ends.
std::string unread_message(const tinyobj::ObjReader& reader, const std::string& path) {
    std::string message = reader.Error();
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return path + ": " + (message.empty() ? "cannot read the OBJ file" : message);
}

}  // namespace

bool model_file_from_obj_data(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                              const std::string& path, std::vector<uint8_t>* out, std::string* error) {
    auto refuse = [error](const std::string& message) {
        *error = message;
        return false;
    };
    const int position_total = int(attrib.vertices.size() / 3);
    const int normal_total = int(attrib.normals.size() / 3);
    const int texcoord_total = int(attrib.texcoords.size() / 2);

    // Every triangle corner in file order.
    std::vector<Corner> corners;
    bool any_texcoord = false;
    for (const tinyobj::shape_t& shape : shapes) {
        size_t offset = 0;
        for (unsigned face_size : shape.mesh.num_face_vertices) {
            if (face_size != 3) return refuse(path + ": a face could not be split into triangles");
            for (size_t k = 0; k < 3; ++k) {
                const tinyobj::index_t& index = shape.mesh.indices[offset + k];
                if (index.vertex_index < 0 || index.vertex_index >= position_total)
                    return refuse(path + ": a face names a vertex position that does not exist");
                if (index.normal_index >= normal_total || index.texcoord_index >= texcoord_total)
                    return refuse(path + ": a face names a normal or texture coordinate that does not exist");
                const Corner corner = {index.vertex_index, index.normal_index < 0 ? OBJ_NONE : index.normal_index,
                                       index.texcoord_index < 0 ? OBJ_NONE : index.texcoord_index};
                any_texcoord = any_texcoord || corner.texcoord != OBJ_NONE;
                corners.push_back(corner);
            }
            offset += face_size;
        }
    }
    if (corners.empty()) return refuse(path + ": the file has no faces");

    const std::vector<Vec3> smooth = smooth_normals(attrib, corners);
    std::unordered_map<Corner, uint32_t, CornerHash> vertex_of;
    std::vector<float> positions, texcoords, normals;
    std::vector<uint16_t> indices;
    indices.reserve(corners.size());
    for (const Corner& corner : corners) {
        auto [it, added] = vertex_of.try_emplace(corner, uint32_t(vertex_of.size()));
        if (added) {
            if (vertex_of.size() > MESH_MAX_VERTICES)
                return refuse(path + ": more than " + std::to_string(MESH_MAX_VERTICES) +
                     " distinct vertices; a model holds at most that many (split the object)");
            const Vec3 p = attrib_vec3(attrib.vertices, corner.position);
            positions.insert(positions.end(), p.begin(), p.end());
            const Vec3 n = corner.normal != OBJ_NONE ? attrib_vec3(attrib.normals, corner.normal)
                                                     : smooth[size_t(corner.position)];
            normals.insert(normals.end(), n.begin(), n.end());
            if (any_texcoord) {
                float s = 0, t = 0;
                if (corner.texcoord != OBJ_NONE) {
                    s = float(attrib.texcoords[2 * size_t(corner.texcoord)]);
                    // OBJ counts v from the bottom of the image; textures are
                    // uploaded with the image's first stored row at t = 0.
                    t = 1.0f - float(attrib.texcoords[2 * size_t(corner.texcoord) + 1]);
                }
                texcoords.push_back(s);
                texcoords.push_back(t);
            }
        }
        indices.push_back(uint16_t(it->second));
    }

    const uint16_t n = uint16_t(vertex_of.size());
    const uint8_t header[MODEL_HEADER_SIZE] = {uint8_t(n & 0xff), uint8_t(n >> 8), uint8_t(any_texcoord ? 1 : 0), 0};
    std::vector<uint8_t>& file = *out;
    file.clear();
    append_bytes(&file, header, sizeof header);
    append_floats(&file, positions);
    append_floats(&file, texcoords);
    append_floats(&file, normals);
    for (uint16_t index : indices) {
        const uint8_t le[2] = {uint8_t(index & 0xff), uint8_t(index >> 8)};
        append_bytes(&file, le, sizeof le);
    }
    return true;
}

bool model_file_from_obj(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, &bytes, error)) return false;
    return model_file_from_obj_text(std::string(bytes.begin(), bytes.end()), path, out, error);
}

bool model_file_from_obj_text(const std::string& text, const std::string& label, std::vector<uint8_t>* out,
                              std::string* error) {
    tinyobj::ObjReader reader;
    if (!reader.ParseFromString(model_statements(text), "", obj_config())) {
        *error = unread_message(reader, label);
        return false;
    }
    return model_file_from_obj_data(reader.GetAttrib(), reader.GetShapes(), label, out, error);
}

bool obj_to_model_entry(const std::string& path, std::vector<uint8_t>* entry, std::string* error) {
    std::vector<uint8_t> file;
    if (!model_file_from_obj(path, &file, error)) return false;
    *entry = package_compress(file);
    return true;
}
