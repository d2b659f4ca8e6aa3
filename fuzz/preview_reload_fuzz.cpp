// The preview's reload step without a window, on a small content folder. The
// input's parts (fuzz_parts.h; the first, unless empty, is demo.xml) become
// the files of a temporary folder, which is packed as the preview packs it
// (content_folder_pack: notes and hidden files left out, OBJ files converted,
// documents compressed), checked as a reload is (preview_package_check:
// directory, both documents inflated and not malformed by the checker) and
// watched (watch_signature). What must hold: a folder that packs gives a
// whole package with one entry per packed file in name order, each holding
// the file (documents after inflating, models parsing as the player parses
// them); the reload fails exactly when a document is missing or malformed
// (with a message); the watch lists exactly the packed files
// with their sizes. The folder is made once and emptied for each input.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "package/content_folder.h"
#include "fuzz_parts.h"
#include "gen/mesh.h"
#include "core/files.h"
#include "package/package_writer.h"
#include "preview/preview_reload.h"
#include "checker/check.h"
#include "preview/preview_state.h"
#include "storage/package.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t MAX_FILES = 12;
constexpr size_t MAX_NAME = 40;

// A name that stays a plain file inside the folder.
bool plain_file_name(const std::string& name) {
    if (name.empty() || name.size() > MAX_NAME || name == "." || name == "..") return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

const fs::path& folder() {
    static const fs::path path = [] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "tav-preview-reload-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        const fs::path made(pattern);
        static const fs::path removed_at_exit = made;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removed_at_exit, ignored);
        });
        return made;
    }();
    return path;
}

std::string entry_name(const std::string& file) {
    if (fs::path(file).extension() == ".obj") return fs::path(file).stem().string() + ".mdl";
    if (fs::path(file).extension() == ".xml") return file + "z";
    return file;
}

// 64-bit FNV-1a, left out of the coverage: a loop over every byte whose
// comparisons tell the fuzzer nothing.
__attribute__((no_sanitize("coverage"))) uint64_t text_hash(const std::string& text) {
    constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
    constexpr uint64_t FNV_PRIME = 1099511628211ull;
    uint64_t hash = FNV_OFFSET;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * FNV_PRIME;
    return hash;
}

// The checker's judgement of a document, which the reload has just made on
// the same text: remembered by the text's hash and length, since most inputs
// are mutations of another part than the documents (about half are judged
// already), and judging each anew was a fifth of the target's time. A fixed
// table: a block that outlived an input would make libFuzzer run it again
// to look for a leak.
bool document_passes(const std::string& text) {
    struct Judged {
        uint64_t hash;
        size_t size;
        bool passes;
        bool used;
    };
    constexpr size_t JUDGED_SLOTS = 256;
    static Judged judged[JUDGED_SLOTS];
    const uint64_t hash = text_hash(text);
    Judged& slot = judged[hash % JUDGED_SLOTS];
    if (slot.used && slot.hash == hash && slot.size == text.size()) return slot.passes;
    slot = Judged{hash, text.size(), !document_malformation(text), true};
    return slot.passes;
}

void check_package(const std::map<std::string, std::string>& files, std::vector<uint8_t>* package) {
    FILE* stream = memory_stream(package);
    if (!stream) std::abort();
    std::vector<PackageRecord> records;
    if (package_read_directory(stream, &records) != PACKAGE_RECORD_TERMINATOR) __builtin_trap();
    // One entry per packed file, in the files' name order.
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : files)
        if (content_file_packed(name)) expected.push_back(name);
    if (records.size() != expected.size()) __builtin_trap();
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& file = expected[i];
        const std::string& bytes = files.at(file);
        if (records[i].name != entry_name(file)) __builtin_trap();
        const std::optional<std::vector<uint8_t>> stored = package_read_entry(stream, records[i].name.c_str());
        if (!stored) __builtin_trap();
        const std::string ext = fs::path(file).extension().string();
        if (ext == ".xml") {
            const auto text = package_read_compressed(stream, records[i].name.c_str());
            if (!text || std::string(text->begin(), text->end() - 1) != bytes) __builtin_trap();
        } else if (ext == ".obj") {
            const auto model = package_read_compressed(stream, records[i].name.c_str());
            if (!model) __builtin_trap();
            const size_t size = model->size() - 1;
            uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
            std::memcpy(block, model->data(), size);
            Mesh mesh{};
            const bool parsed = mesh_parse_model(&mesh, block, size);
            std::free(block);
            if (!parsed) __builtin_trap();   // the player would refuse what the tool made
        } else if (std::string(stored->begin(), stored->end()) != bytes) {
            __builtin_trap();
        }
    }

    std::string error;
    const bool reloads = preview_package_check(stream, folder().string(), true, &error);
    std::fclose(stream);
    if (!reloads && error.empty()) __builtin_trap();
    // A document stored under its entry name is read as it is; the rest is
    // decided by the checker on the file's own text.
    if (files.count(PACKAGE_DEMO_ENTRY) || files.count(PACKAGE_LOADING_ENTRY)) return;
    const auto demo = files.find("demo.xml");
    const auto loading = files.find("loading.xml");
    const bool expected_reload = demo != files.end() && document_passes(demo->second) &&
                                 (loading == files.end() || document_passes(loading->second));
    if (reloads != expected_reload) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = folder();
    std::map<std::string, std::string> files;   // name -> bytes, as written
    std::vector<FuzzPart> parts = fuzz_parts(data, size, MAX_FILES);
    for (FuzzPart& part : parts) {
        const bool first = &part == &parts.front();
        if (first && part.bytes.empty()) continue;   // a folder without demo.xml
        const std::string name = first ? "demo.xml" : part.name;
        if (!plain_file_name(name) || files.count(name)) continue;
        if (part.compressed) part.bytes = fuzz_compressed_entry(part.bytes);
        std::ofstream(dir / name, std::ios::binary).write(part.bytes.data(), std::streamsize(part.bytes.size()));
        files.emplace(name, std::move(part.bytes));
    }

    std::vector<uint8_t> package;
    std::string error;
    if (preview_package_bytes(dir.string(), true, &package, &error)) check_package(files, &package);
    else if (error.empty()) __builtin_trap();

    // The watch sees the packed files and nothing else.
    const std::vector<WatchedFile> watched = watch_signature(dir.string(), true, {});
    size_t packed = 0;
    for (const auto& [name, bytes] : files) {
        if (!content_file_packed(name)) continue;
        if (packed >= watched.size() || watched[packed].path != (dir / name).string() ||
            watched[packed].size != int64_t(bytes.size()))
            __builtin_trap();
        ++packed;
    }
    if (packed != watched.size()) __builtin_trap();

    for (const auto& [name, bytes] : files) unlink((dir / name).c_str());
    return 0;
}
