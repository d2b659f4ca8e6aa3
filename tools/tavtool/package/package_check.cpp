// The package check: the file read once, its directory read by the player's
// reader, documents inflated and parsed for the models they name, every entry
// they need tested.
#include "package/package_check.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "core/files.h"
#include "gen/mesh.h"
#include "package/package_writer.h"
#include "storage/xml.h"

namespace {

bool ends_with(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The entry's bytes when its range lies inside the file.
bool entry_bytes(const PackageCheck& package, const PackageRecord& record, const uint8_t** bytes, size_t* size) {
    const int64_t n = package_record_size(record, int64_t(package.file.size()));
    if (n < 0) return false;
    *bytes = n > 0 ? package.file.data() + record.start : nullptr;
    *size = size_t(n);
    return true;
}

// The entry names of every Model element of a document at any depth, in
// document order, cut to 32 bytes as the loader cuts them. The walk follows
// the parent links instead of recursing: a document nests as deep as its
// length allows.
void collect_models(const XmlNode* root, PackageCheck* out) {
    const XmlNode* node = root->first_child;
    while (node) {
        if (node->name && std::strcmp(node->name, "Model") == 0) {
            const char* file = xml_attribute(node, "filename");
            std::string name = file ? file : "";
            if (name.size() > PACKAGE_NAME_SIZE) name.resize(PACKAGE_NAME_SIZE);
            if (!name.empty() && out->model_names.insert(name).second) out->model_entries.push_back(name);
        }
        if (node->first_child) {
            node = node->first_child;
            continue;
        }
        while (node != root && !node->next) node = node->parent;
        node = node == root ? nullptr : node->next;
    }
}

// What is wrong with the bytes of one range read as a document or a model, or "".
std::string range_damage(const uint8_t* bytes, size_t size, bool document) {
    std::vector<uint8_t> inflated;
    std::string error;
    if (!package_inflate(bytes, size, &inflated, &error))
        return std::string(document ? "damaged document: " : "damaged model: ") + error;
    if (!document) {
        Mesh mesh{};
        if (!mesh_parse_model(&mesh, inflated.data(), inflated.size()))
            return "damaged model: its vertex counts, arrays and indices do not fit together";
    }
    return "";
}

}  // namespace

std::string package_header_problem(const std::vector<uint8_t>& bytes, const std::string& path) {
    if (bytes.size() >= PACKAGE_HEADER_SIZE && std::memcmp(bytes.data(), PACKAGE_MAGIC, PACKAGE_HEADER_SIZE) == 0)
        return "";
    return path + ": not a package file (it does not begin with the package header \"DP\", version 1)";
}

bool package_check(const std::string& path, PackageCheck* out, std::string* error) {
    *out = PackageCheck{};
    std::vector<uint8_t> file;
    std::string reason;
    if (!read_whole_file(path, &file, &reason)) {
        // reason is "PATH: why"
        *error = "cannot open " + reason;
        return false;
    }
    *error = package_header_problem(file, path);
    if (!error->empty()) return false;
    // The player's own directory reader, over the same bytes.
    std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!stream) {
        *error = "cannot open " + path;
        return false;
    }
    package_check_stream(std::move(file), stream.get(), out);
    return true;
}

void package_check_stream(std::vector<uint8_t> file, FILE* stream, PackageCheck* out) {
    *out = PackageCheck{};
    out->file = std::move(file);
    out->cut_short = package_read_directory(stream, &out->records) == PACKAGE_RECORD_CUT_SHORT;
    if (out->cut_short) out->damage.push_back("directory cut short by the end of the file");
    for (size_t i = 0; i < out->records.size(); ++i) out->first_record.emplace(out->records[i].name, i);

    // The documents name the models; only those entries are known to be
    // models. Records that share a range share its models: each range is read once.
    std::set<std::pair<uint32_t, uint32_t>> read;
    for (const PackageRecord& record : out->records) {
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        std::vector<uint8_t> text;
        std::string ignored;
        if (!ends_with(record.name, ".xmlz") || !read.emplace(record.start, record.end).second ||
            !entry_bytes(*out, record, &bytes, &size) || !package_inflate(bytes, size, &text, &ignored))
            continue;
        text.push_back(0);
        XmlNode* document = xml_parse(reinterpret_cast<const char*>(text.data()));
        collect_models(document, out);
        xml_free(document);
    }
    // Each range is judged once as a document and once as a model at most.
    std::map<std::tuple<uint32_t, uint32_t, bool>, std::string> judged;
    for (const PackageRecord& record : out->records) {
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        std::string what;
        if (!entry_bytes(*out, record, &bytes, &size)) {
            what = package_entry_damage(*out, record);
        } else {
            const bool document = ends_with(record.name, ".xmlz");
            if (!document && !package_entry_is_model(*out, record)) continue;
            const auto key = std::make_tuple(record.start, record.end, document);
            auto found = judged.find(key);
            if (found == judged.end()) found = judged.emplace(key, range_damage(bytes, size, document)).first;
            what = found->second;
        }
        if (!what.empty()) out->damage.push_back("entry \"" + record.name + "\": " + what);
    }
}

bool package_entry_is_model(const PackageCheck& package, const PackageRecord& record) {
    // A model is looked up by name: only the first record of that name is read.
    if (!package.model_names.count(record.name)) return false;
    const auto first = package.first_record.find(record.name);
    return first != package.first_record.end() && &package.records[first->second] == &record;
}

std::string package_entry_damage(const PackageCheck& package, const PackageRecord& record) {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!entry_bytes(package, record, &bytes, &size))
        return "range " + std::to_string(record.start) + ".." + std::to_string(record.end) +
               " lies outside the file";
    const bool document = ends_with(record.name, ".xmlz");
    if (!document && !package_entry_is_model(package, record)) return "";
    return range_damage(bytes, size, document);
}

void package_require_sound(const std::string& command, const std::string& path) {
    PackageCheck package;
    std::string error;
    if (!package_check(path, &package, &error)) tool_fail(command.c_str(), error);
    if (package.damage.empty()) return;
    std::string all;
    for (const std::string& line : package.damage)
        all += (all.empty() ? "" : "\ntavtool " + command + ": ") + path + ": " + line;
    tool_fail(command.c_str(), all);
}
