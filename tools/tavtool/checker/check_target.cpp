// A package file or a content folder checked whole (see check_target.h).
#include "checker/check_target.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/files.h"
#include "package/content_folder.h"
#include "package/package_check.h"
#include "package/package_writer.h"
#include "storage/package.h"

namespace {

namespace fs = std::filesystem;

struct Document {
    // The same document is named by its entry in a package and by its file in a folder. `loading`
    // marks the loading screen, which is missing only with a warning and has no music.
    const char* entry;       // name in a package
    const char* source;      // file in a folder
    bool loading;
};

// The loading document comes first, so its results are listed before the demo's.
constexpr Document DOCUMENTS[] = {{PACKAGE_LOADING_ENTRY, CONTENT_LOADING_SOURCE, true},
                                  {PACKAGE_DEMO_ENTRY, CONTENT_DEMO_SOURCE, false}};

// The package the documents are checked in: a package file's bytes, or a
// folder's files packed; read as a stream from memory.
struct Checked {
    // Members are destroyed in reverse order, so the stream reading from `bytes` is closed before
    // the bytes are freed.
    std::vector<uint8_t> bytes;
    std::unique_ptr<FILE, int (*)(FILE*)> stream{nullptr, std::fclose};
    // `package` stays null until check_target opens the memory stream.
    CheckEntries entries{nullptr, false, {}, nullptr};
    std::vector<std::string> problems;   // of the package's directory
};

bool open_folder(const fs::path& folder, Checked* checked, std::string* error) {
    // The folder flag is set before anything can fail. Only a packing failure gets the folder path
    // put in front of its error.
    checked->entries.folder = true;
    std::vector<PackageInput> inputs;
    if (!content_folder_inputs(folder.string(), &inputs, error, &checked->entries.unpackable)) return false;
    if (package_build(inputs, &checked->bytes, error)) return true;
    *error = folder.string() + ": " + *error;
    return false;
}

// The directory as the player reads it.
bool open_package(const std::string& path, Checked* checked, std::string* error) {
    // The target was not a directory, so the error says it is neither a package nor a folder.
    PackageCheck package;
    if (!package_check(path, &package, error)) {
        *error += ", nor a folder";
        return false;
    }
    // Directory problems do not stop the check. They are reported as errors on the target itself,
    // and its documents are still read.
    if (package.cut_short) checked->problems.push_back("the directory is cut short by the end of the file");
    for (const PackageRecord& r : package.records)
        if (package_record_size(r, int64_t(package.file.size())) < 0)
            checked->problems.push_back("entry '" + r.name + "' lies outside the file: the player cannot read it");
    checked->bytes = std::move(package.file);
    return true;
}

// The document's text as the player reads it, or why it is missing.
bool read_document(const Checked& checked, const fs::path& folder, const Document& doc, std::string* text,
                   std::string* missing) {
    // A folder's document is read from its source file directly, not from the packed bytes.
    if (checked.entries.folder) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!read_whole_file((folder / doc.source).string(), &bytes, &error)) {
            *missing = "the folder has no '" + std::string(doc.source) + "'";
            return false;
        }
        text->assign(bytes.begin(), bytes.end());
        return true;
    }
    if (std::optional<std::vector<uint8_t>> bytes = package_read_compressed(checked.entries.package, doc.entry)) {
        // The last byte of the inflated entry is left out of the text.
        text->assign(reinterpret_cast<const char*>(bytes->data()), bytes->size() - 1);
        return true;
    }
    *missing = package_read_entry(checked.entries.package, doc.entry)
                   ? "the entry does not inflate: the document loads empty"
                   : "the package has no entry '" + std::string(doc.entry) + "'";
    return false;
}

// One document as the player loads it: its diagnostics, the zero byte that
// cuts it short and, for the demo, its music.
std::vector<CheckDiagnostic> check_text(std::string text, const Document& doc, const Checked& checked,
                                        const std::string& music_folder) {
    // The zero byte is located in the full text before the text is cut at it. The diagnostic is
    // added only when one was found, since line stays 0 otherwise.
    const size_t end = check_text_end(text);
    CheckDiagnostic cut{0, 0, false, "a zero byte ends the document here: the rest is not read"};
    if (end < text.size()) CheckLines(text).locate(end, &cut.line, &cut.column);
    text.resize(end);
    CheckDocumentResult result = check_document(text, doc.loading, checked.entries);
    if (cut.line > 0) result.diagnostics.push_back(cut);
    if (!doc.loading) {
        // Only the demo document has music. In a folder a missing music file is not reported,
        // since check_music is told the sources are being checked.
        CheckMusic music = check_music(result, music_folder, checked.entries.folder);
        result.diagnostics.insert(result.diagnostics.end(), music.diagnostics.begin(), music.diagnostics.end());
    }
    return result.diagnostics;
}

}  // namespace

bool check_target(const std::string& target, std::vector<CheckedFile>* report, std::string* error) {
    const fs::path path(target);
    std::error_code ec;
    Checked checked;
    // With an error code, a failed status check counts as "not a folder" and does not throw, so
    // the target is then tried as a package.
    const bool folder = fs::is_directory(path, ec);
    if (!(folder ? open_folder(path, &checked, error) : open_package(target, &checked, error))) return false;
    checked.stream.reset(memory_stream(&checked.bytes));
    if (!checked.stream) {
        *error = "cannot read " + target + " from memory";
        return false;
    }
    checked.entries.package = checked.stream.get();

    report->clear();
    CheckedFile directory{target, {}};
    for (const std::string& problem : checked.problems)
        directory.diagnostics.push_back(CheckDiagnostic{0, 0, true, problem});
    // The target gets its own entry only when its directory has problems. Each document always
    // gets one.
    if (!directory.diagnostics.empty()) report->push_back(std::move(directory));
    for (const Document& doc : DOCUMENTS) {
        CheckedFile file{folder ? (path / doc.source).string() : doc.entry, {}};
        std::string text, missing;
        if (read_document(checked, path, doc, &text, &missing)) {
            file.diagnostics = check_text(std::move(text), doc, checked, music_folder_of(target, folder));
        } else {
            // Without a loading screen the player only shows nothing while it loads.
            const char* effect = doc.loading ? ": no loading screen" : ": nothing plays";
            // A missing demo is an error, while a missing loading screen is only a warning.
            file.diagnostics.push_back(CheckDiagnostic{0, 0, !doc.loading, missing + effect});
        }
        report->push_back(std::move(file));
    }
    return true;
}
