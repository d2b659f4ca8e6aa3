// The window-free part of a preview (re)load: the package's bytes and the
// checks made before loading. See preview_reload.h.
#include "preview_reload.h"

#include <cstring>

#include "content_folder.h"
#include "package_writer.h"
#include "preview_state.h"
#include "storage/package.h"

namespace {

// A document must be there (the loading screen may be left out), inflate,
// and pass the strict check.
bool check_entry_document(FILE* stream, bool is_folder, const char* entry, bool required, std::string* error) {
    // The name used in messages: for a folder the last character of the entry is dropped, so
    // "demo.xmlz" is reported as "demo.xml", the file the author edits.
    const std::string shown = is_folder ? std::string(entry, std::strlen(entry) - 1) : entry;
    PackageRecord record;
    if (!package_find_record(stream, entry, &record)) {
        if (required) *error = "the package has no " + shown;
        // A missing optional document passes with no message; a missing required one fails with
        // "the package has no demo.xml" (or the entry name for a package file).
        return !required;
    }
    const auto text = package_read_compressed(stream, entry);
    if (!text) {
        *error = shown + ": damaged compressed entry";
        return false;
    }
    uint32_t line = 0;
    std::string problem;
    // A failing check is reported as name, line and problem, such as "demo.xml:12: ...".
    if (!document_check(reinterpret_cast<const char*>(text->data()), text->size() - 1, &line, &problem)) {
        *error = shown + ":" + std::to_string(line) + ": " + problem;
        return false;
    }
    return true;
}

}  // namespace

bool preview_package_bytes(const std::string& path, bool is_folder, std::vector<uint8_t>* bytes, std::string* error) {
    if (is_folder) {
        if (!content_folder_pack(path, bytes, error)) return false;
    } else if (!read_whole_file(path, bytes, error)) {
        return false;
    }
    // Checked after either source, so a packed folder and a read file are refused alike when
    // shorter than PACKAGE_MAGIC or when their first bytes differ from it.
    if (bytes->size() < sizeof PACKAGE_MAGIC || std::memcmp(bytes->data(), PACKAGE_MAGIC, sizeof PACKAGE_MAGIC) != 0) {
        *error = path + ": not a package file (bad header)";
        return false;
    }
    return true;
}

FILE* preview_memory_stream(std::vector<uint8_t>* bytes) {
#ifdef _WIN32
    // Without fmemopen the bytes are copied into a temporary file; a short write or failed flush
    // closes it and gives null.
    FILE* stream = std::tmpfile();
    if (stream && (std::fwrite(bytes->data(), 1, bytes->size(), stream) != bytes->size() || std::fflush(stream) != 0)) {
        std::fclose(stream);
        return nullptr;
    }
    // Back to the first byte, where the package reader expects to start.
    if (stream) std::rewind(stream);
    return stream;
#else
    // Reads the vector's bytes in place, which is why they must outlive the stream.
    return fmemopen(bytes->data(), bytes->size(), "rb");
#endif
}

bool preview_package_check(FILE* stream, const std::string& path, bool is_folder, std::string* error) {
    std::vector<PackageRecord> records;
    // Only a cut-short directory fails here; any other result goes on to the document checks.
    if (package_read_directory(stream, &records) == PACKAGE_RECORD_CUT_SHORT) {
        *error = path + ": directory cut short by the end of the file";
        return false;
    }
    // The loading document is checked only when demo.xmlz passes, so the error names the first
    // document that fails.
    return check_entry_document(stream, is_folder, "demo.xmlz", true, error) &&
           check_entry_document(stream, is_folder, "loading.xmlz", false, error);
}
