// The window-free part of a preview (re)load: the package's bytes and the
// checks made before loading. See preview_reload.h.
#include "preview/preview_reload.h"

#include <cstring>
#include <optional>

#include "checker/check.h"
#include "core/files.h"
#include "package/content_folder.h"
#include "package/package_check.h"
#include "storage/package.h"

namespace {

// A document must be there (the loading screen may be left out), inflate,
// and not be malformed.
bool document_loads(FILE* stream, bool is_folder, const char* entry, bool required, std::string* error) {
    // For a content folder the message names the document by the entry without its last character
    // (NAME.xml, as the header says); a package's message uses the entry name as it is.
    const std::string shown = is_folder ? std::string(entry, std::strlen(entry) - 1) : entry;
    PackageRecord record;
    if (!package_find_record(stream, entry, &record)) {
        if (required) *error = "the package has no " + shown;
        // A missing document fails only when it is required; a missing optional one passes and
        // leaves `error` untouched.
        return !required;
    }
    const auto text = package_read_compressed(stream, entry);
    if (!text) {
        *error = shown + ": damaged compressed entry";
        return false;
    }
    const std::optional<CheckDiagnostic> problem =
        document_malformation(std::string(reinterpret_cast<const char*>(text->data()), text->size() - 1));
    if (problem) {
        *error = shown + ":" + std::to_string(problem->line) + ":" + std::to_string(problem->column) + ": " +
                 problem->message;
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
    *error = package_header_problem(*bytes, path);
    // package_header_problem gives an empty string for a good header, so success is that string
    // being empty, and on failure `error` already holds the reason.
    return error->empty();
}

bool preview_package_check(FILE* stream, const std::string& path, bool is_folder, std::string* error) {
    std::vector<PackageRecord> records;
    // Only a directory cut short stops the check here; any other result of reading the directory
    // goes on to the document checks.
    if (package_read_directory(stream, &records) == PACKAGE_RECORD_CUT_SHORT) {
        *error = path + ": directory cut short by the end of the file";
        return false;
    }
    // The demo's document is checked first and && stops at the first failure, so the message names
    // the document that failed.
    return document_loads(stream, is_folder, PACKAGE_DEMO_ENTRY, true, error) &&
           document_loads(stream, is_folder, PACKAGE_LOADING_ENTRY, false, error);
}
