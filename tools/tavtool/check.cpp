// `tavtool check PKG|FOLDER`: both documents of a package, or the sources of
// one in a folder (packed in memory the way scripts/pack-sample packs them),
// checked by the checker as the player loads them; the music beside the
// package; diagnostics printed like a compiler's with a summary line.
// `--rules md|xsd|dict` prints the rules themselves instead.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checker/check.h"
#include "checker/rules_docs.h"
#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "package/content_folder.h"
#include "package/package_check.h"
#include "package/package_writer.h"
#include "platform/music_file.h"
#include "storage/package.h"

namespace {

constexpr const char* COMMAND = "check";
constexpr int EXIT_CANNOT_CHECK = 2;

namespace fs = std::filesystem;

struct Document {
    const char* entry;       // name in a package
    const char* source;      // file in a folder
    bool loading;
};

constexpr Document DOCUMENTS[] = {{"loading.xmlz", "loading.xml", true}, {"demo.xmlz", "demo.xml", false}};

[[noreturn]] void cannot_check(const std::string& message) { tool_fail(COMMAND, message, EXIT_CANNOT_CHECK); }

struct Printed {
    int errors = 0;
    int warnings = 0;
};

void print(const std::string& file, const CheckDiagnostic& d, bool werror, Printed* counts) {
    const bool error = d.error || werror;
    (error ? counts->errors : counts->warnings) += 1;
    if (d.line > 0)
        std::printf("%s:%d:%d: %s: %s\n", file.c_str(), d.line, d.column, error ? "error" : "warning", d.message.c_str());
    else
        std::printf("%s: %s: %s\n", file.c_str(), error ? "error" : "warning", d.message.c_str());
}

// The package the documents are checked in: a package file's bytes, or a
// folder's files packed; read as a stream from memory.
struct Checked {
    std::vector<uint8_t> bytes;
    std::unique_ptr<FILE, int (*)(FILE*)> stream{nullptr, std::fclose};
    CheckEntries entries{nullptr, false, {}};
    std::vector<std::string> problems;   // of the package's directory
};

void open_folder(const fs::path& folder, Checked* checked) {
    checked->entries.folder = true;
    std::vector<PackageInput> inputs;
    std::string error;
    if (!content_folder_inputs(folder.string(), &inputs, &error, &checked->entries.unpackable)) cannot_check(error);
    if (!package_build(inputs, &checked->bytes, &error)) cannot_check(folder.string() + ": " + error);
}

// The directory as the player reads it.
void open_package(const std::string& path, Checked* checked) {
    PackageCheck package;
    std::string error;
    if (!package_check(path, &package, &error)) cannot_check(error + ", nor a folder");
    if (package.cut_short) checked->problems.push_back("the directory is cut short by the end of the file");
    for (const PackageRecord& r : package.records)
        if (package_record_size(r, int64_t(package.file.size())) < 0)
            checked->problems.push_back("entry '" + r.name + "' lies outside the file: the player cannot read it");
    checked->bytes = std::move(package.file);
}

// The document's text as the player reads it, or why it is missing.
bool read_document(const Checked& checked, const fs::path& folder, const Document& doc, std::string* text,
                   std::string* missing) {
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
        text->assign(reinterpret_cast<const char*>(bytes->data()), bytes->size() - 1);
        return true;
    }
    *missing = package_read_entry(checked.entries.package, doc.entry)
                   ? "the entry does not inflate: the document loads empty"
                   : "the package has no entry '" + std::string(doc.entry) + "'";
    return false;
}

// The music as the player finds it beside the package (or in the folder).
void check_music(const CheckDocumentResult& result, const fs::path& base, bool folder, std::vector<CheckDiagnostic>* out) {
    if (!result.music_named || result.music_file.empty()) return;
    const std::string& name = result.music_file;
    auto report = [&](bool error, const std::string& message) {
        out->push_back(CheckDiagnostic{result.music_line, result.music_column, error, message});
    };
    const fs::path relative(name);
    if (!music_name_stays_inside(name.c_str())) {
        report(true, "music file '" + name + "' is refused: it must stay inside the demo's folder (no absolute path, no '..')");
        return;
    }
    fs::path path = base / relative;
    std::error_code ec;
    if (!fs::exists(path, ec)) path = base / "music" / relative;
    if (!fs::exists(path, ec)) {
        // A folder holds the sources; the music ships beside the package.
        if (!folder)
            report(false, "music file '" + name + "' is neither beside the package nor in music/ there: the demo plays silently");
        return;
    }
    const std::string problem = check_music_file(path.string());
    if (!problem.empty()) report(true, problem);
}

void run_check(const std::string& target, bool werror) {
    const fs::path path(target);
    std::error_code ec;
    Checked checked;
    if (fs::is_directory(path, ec)) open_folder(path, &checked);
    else open_package(target, &checked);
    checked.stream.reset(memory_stream(&checked.bytes));
    if (!checked.stream) cannot_check("cannot read " + target + " from memory");
    checked.entries.package = checked.stream.get();
    const bool folder = checked.entries.folder;
    const fs::path base = folder ? path : (path.has_parent_path() ? path.parent_path() : fs::path("."));

    Printed counts;
    for (const std::string& problem : checked.problems) print(target, CheckDiagnostic{0, 0, true, problem}, werror, &counts);
    for (const Document& doc : DOCUMENTS) {
        const std::string shown = folder ? (path / doc.source).string() : doc.entry;
        std::string text, missing;
        if (!read_document(checked, path, doc, &text, &missing)) {
            // Without a loading screen the player only shows nothing while it loads.
            print(shown, CheckDiagnostic{0, 0, !doc.loading, missing + (doc.loading ? ": no loading screen" : ": nothing plays")},
                  werror, &counts);
            continue;
        }
        // The player's text ends at the first zero byte.
        const size_t end = std::strlen(text.c_str());
        CheckDiagnostic cut{0, 0, false, "a zero byte ends the document here: the rest is not read"};
        if (end < text.size()) CheckLines(text).locate(end, &cut.line, &cut.column);
        text.resize(end);
        CheckDocumentResult result = check_document(text, doc.loading, checked.entries);
        if (cut.line > 0) result.diagnostics.push_back(cut);
        if (!doc.loading) check_music(result, base, folder, &result.diagnostics);
        for (const CheckDiagnostic& d : result.diagnostics) print(shown, d, werror, &counts);
    }
    auto plural = [](int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); };
    std::printf("%s, %s\n", plural(counts.errors, "error").c_str(), plural(counts.warnings, "warning").c_str());
    std::fflush(stdout);
    if (counts.errors > 0) throw ToolFailure{"", EXIT_FAILED};   // the report said why
}

// The rules themselves, on standard output.
void print_rules(const std::string& format) {
    const std::string text = format == "md"    ? rules_reference_markdown()
                             : format == "xsd" ? rules_schema_xsd()
                                               : rules_fuzz_dictionary();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        cannot_check("cannot write to standard output");
}

}  // namespace

CommandRow check_command(CheckOptions* o) {
    return {.name = COMMAND,
            .summary = "Report likely mistakes in the documents of a package or a source folder",
            .options = {
                {.name = "PKG|FOLDER", .target = &o->target,
                 .help = "package file, or a folder of sources (loading.xml, demo.xml and the files they name)"},
                {.name = "--werror", .target = &o->werror, .help = "treat warnings as errors"},
                {.name = "--rules", .target = &o->rules,
                 .help = "print the document rules instead: md (docs/reference.md), xsd (docs/demo.xsd, an XML Schema "
                         "for editors) or dict (a libFuzzer dictionary)",
                 .check = OPTION_ONE_OF, .one_of = {"md", "xsd", "dict"}},
            }};
}

void check_run(const CheckOptions& o) {
    if (!o.rules.empty()) {
        if (!o.target.empty()) cannot_check("--rules takes no PKG|FOLDER");
        print_rules(o.rules);
        return;
    }
    if (o.target.empty()) cannot_check("PKG|FOLDER is required (or --rules md|xsd|dict)");
    run_check(o.target, o.werror);
}
