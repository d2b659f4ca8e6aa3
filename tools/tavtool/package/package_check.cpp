// The package check: the file read once, its directory read by the player's
// reader, documents inflated and parsed for the models they name, every entry
// they need tested.
#include "package/package_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The entry names of every Model element of a document, cut to 32 bytes as
// the loader cuts them. An explicit stack: nesting depth is up to the document.
void collect_models(const XmlNode* document, std::vector<std::string>* names) {
    std::vector<const XmlNode*> pending{document};
    while (!pending.empty()) {
        const XmlNode* node = pending.back();
        pending.pop_back();
        for (const XmlNode* child = node->first_child; child; child = child->next) {
            if (child->name && std::strcmp(child->name, "Model") == 0) {
                const char* file = xml_attribute(child, "filename");
                std::string name = file ? file : "";
                if (name.size() > PACKAGE_NAME_SIZE) name.resize(PACKAGE_NAME_SIZE);
                if (!name.empty() && std::find(names->begin(), names->end(), name) == names->end())
                    names->push_back(name);
            }
            pending.push_back(child);
        }
    }
}

// The first record of that name, as lookups find it.
const PackageRecord* find_record(const PackageCheck& package, const std::string& name) {
    for (const PackageRecord& r : package.records)
        if (std::strncmp(r.name.c_str(), name.c_str(), PACKAGE_NAME_SIZE) == 0) return &r;
    return nullptr;
}

}  // namespace

std::string package_header_problem(const std::vector<uint8_t>& bytes, const std::string& path) {
    if (bytes.size() >= PACKAGE_HEADER_SIZE && std::memcmp(bytes.data(), PACKAGE_MAGIC, PACKAGE_HEADER_SIZE) == 0)
        return "";
    return path + ": not a package file (it does not begin with the package header \"DP\", version 1)";
}

bool package_check(const std::string& path, PackageCheck* out, std::string* error) {
    *out = PackageCheck{};
    std::string reason;
    if (!read_whole_file(path, &out->file, &reason)) {
        // reason is "PATH: why"
        *error = "cannot open " + reason;
        return false;
    }
    *error = package_header_problem(out->file, path);
    if (!error->empty()) return false;
    // The player's own directory reader, over the same bytes.
    std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!stream) {
        *error = "cannot open " + path;
        return false;
    }
    out->cut_short = package_read_directory(stream.get(), &out->records) == PACKAGE_RECORD_CUT_SHORT;
    if (out->cut_short) out->damage.push_back("directory cut short by the end of the file");

    // The documents name the models; only those entries are known to be models.
    for (const PackageRecord& record : out->records) {
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        std::vector<uint8_t> text;
        std::string ignored;
        if (!ends_with(record.name, ".xmlz") || !entry_bytes(*out, record, &bytes, &size) ||
            !package_inflate(bytes, size, &text, &ignored))
            continue;
        text.push_back(0);
        XmlNode* document = xml_parse(reinterpret_cast<const char*>(text.data()));
        collect_models(document, &out->model_entries);
        xml_free(document);
    }
    for (const PackageRecord& record : out->records) {
        const std::string what = package_entry_damage(*out, record);
        if (!what.empty()) out->damage.push_back("entry \"" + record.name + "\": " + what);
    }
    return true;
}

std::string package_entry_damage(const PackageCheck& package, const PackageRecord& record) {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!entry_bytes(package, record, &bytes, &size))
        return "range " + std::to_string(record.start) + ".." + std::to_string(record.end) +
               " lies outside the file";
    const bool document = ends_with(record.name, ".xmlz");
    const auto named = std::find(package.model_entries.begin(), package.model_entries.end(), record.name);
    // A model is looked up by name: only the first record of that name is read.
    const bool model = named != package.model_entries.end() && find_record(package, record.name) == &record;
    if (!document && !model) return "";
    std::vector<uint8_t> inflated;
    std::string error;
    if (!package_inflate(bytes, size, &inflated, &error))
        return std::string(document ? "damaged document: " : "damaged model: ") + error;
    if (model) {
        Mesh mesh{};
        if (!mesh_parse_model(&mesh, inflated.data(), inflated.size()))
            return "damaged model: its vertex counts, arrays and indices do not fit together";
    }
    return "";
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
