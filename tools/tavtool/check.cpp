// `tavtool check PKG|FOLDER`: both documents of a package, or the sources of
// one in a folder (packed into a temporary package the way scripts/pack-sample
// packs them), checked as the player loads them; the music beside the package;
// diagnostics printed like a compiler's with a summary line.
#include "check.h"

#include <CLI/CLI.hpp>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "commands.h"
#include "content_folder.h"
#include "model.h"
#include "package_writer.h"
#include "platform/music_file.h"
#include "rules_docs.h"
#include "storage/package.h"

namespace {

namespace fs = std::filesystem;

constexpr int MUSIC_RATE = 44100;
constexpr int EXIT_CANNOT_CHECK = 2;

[[noreturn]] void fail(const std::string& message) {
    throw CLI::RuntimeError("tavtool check: " + message, EXIT_CANNOT_CHECK);
}

struct Document {
    const char* entry;       // name in a package
    const char* source;      // file in a folder
    bool loading;
};

constexpr Document DOCUMENTS[] = {{"loading.xmlz", "loading.xml", true}, {"demo.xmlz", "demo.xml", false}};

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

// The packed folder lives in a temporary file, removed when checked.
struct TempPackage {
    fs::path path;
    FILE* file = nullptr;
    TempPackage() = default;
    TempPackage(const TempPackage&) = delete;
    TempPackage& operator=(const TempPackage&) = delete;
    ~TempPackage() {
        if (file) std::fclose(file);
        std::error_code ec;
        if (!path.empty()) fs::remove(path, ec);
    }
};

// A folder's files as pack-sample packs them: notes left out, OBJ files
// converted to NAME.mdl, NAME.xml compressed as NAME.xmlz, the rest as is.
void pack_folder(const fs::path& folder, CheckEntries* entries, TempPackage* temp) {
    std::vector<fs::path> paths;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<PackageInput> inputs;
    for (const fs::path& path : paths) {
        if (!content_file_packed(path.filename().string())) continue;
        const std::string ext = path.extension().string();
        PackageInput input;
        std::string error;
        if (ext == ".obj") {
            input.name = path.stem().string() + ".mdl";
            if (!obj_to_model_entry(path.string(), &input.data, &error)) {
                entries->unpackable[input.name] = "'" + path.filename().string() + "' does not convert to a model: " + error;
                continue;
            }
        } else if (!package_input_from_file(path.string(), &input, &error)) {
            entries->unpackable[path.filename().string()] = error;
            continue;
        }
        if (input.name.size() > PACKAGE_NAME_SIZE) {
            entries->unpackable[input.name] = "'" + input.name + "' is longer than 32 bytes: a package cannot name it";
            continue;
        }
        if (input.data.empty()) {
            entries->unpackable[input.name] = "'" + input.name + "' is empty: a package cannot hold it";
            continue;
        }
        inputs.push_back(std::move(input));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!package_build(inputs, &bytes, &error)) fail(folder.string() + ": " + error);
    std::error_code ec;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    temp->path = fs::temp_directory_path(ec) / ("tavtool-check-" + std::to_string(std::random_device{}()) + "-" +
                                                std::to_string(stamp) + ".dpk");
    temp->file = std::fopen(temp->path.string().c_str(), "w+b");
    if (!temp->file || std::fwrite(bytes.data(), 1, bytes.size(), temp->file) != bytes.size() ||
        std::fflush(temp->file) != 0)
        fail("cannot write the temporary file " + temp->path.string());
    entries->package = temp->file;
}

bool read_text(const fs::path& path, std::string* text) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole_file(path.string(), &bytes, &error)) return false;
    text->assign(bytes.begin(), bytes.end());
    return true;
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
    const bool folder = fs::is_directory(path, ec);
    CheckEntries entries{nullptr, folder, {}};
    std::unique_ptr<FILE, int (*)(FILE*)> file{nullptr, std::fclose};
    TempPackage temp;
    if (folder) {
        pack_folder(path, &entries, &temp);
    } else {
        std::vector<uint8_t> head;
        std::string error;
        if (!read_whole_file(target, &head, &error)) fail(error);
        if (head.size() < sizeof PACKAGE_MAGIC || std::memcmp(head.data(), PACKAGE_MAGIC, sizeof PACKAGE_MAGIC) != 0)
            fail(target + ": not a package file (bad header) and not a folder");
        file.reset(std::fopen(target.c_str(), "rb"));
        if (!file) fail("cannot open " + target);
        entries.package = file.get();
    }
    // The directory as the player reads it.
    std::vector<std::string> package_problems;
    if (!folder) {
        std::vector<PackageRecord> records;
        if (package_read_directory(entries.package, &records) == PACKAGE_RECORD_CUT_SHORT)
            package_problems.push_back("the directory is cut short by the end of the file");
        const int64_t size = int64_t(fs::file_size(path, ec));
        for (const PackageRecord& r : records)
            if (package_record_size(r, size) < 0)
                package_problems.push_back("entry '" + r.name + "' lies outside the file: the player cannot read it");
    }
    const fs::path base = folder ? path : (path.has_parent_path() ? path.parent_path() : fs::path("."));

    Printed counts;
    for (const std::string& problem : package_problems) print(target, CheckDiagnostic{0, 0, true, problem}, werror, &counts);
    for (const Document& doc : DOCUMENTS) {
        const std::string shown = folder ? (path / doc.source).string() : doc.entry;
        std::string text;
        bool present = false;
        std::string missing;
        if (folder) {
            present = read_text(path / doc.source, &text);
            if (!present) missing = "the folder has no '" + std::string(doc.source) + "'";
        } else if (std::optional<std::vector<uint8_t>> bytes = package_read_compressed(entries.package, doc.entry)) {
            present = true;
            text.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size() - 1);
        } else {
            missing = package_read_entry(entries.package, doc.entry)
                          ? "the entry does not inflate: the document loads empty"
                          : "the package has no entry '" + std::string(doc.entry) + "'";
        }
        if (!present) {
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
        CheckDocumentResult result = check_document(text, doc.loading, entries);
        if (cut.line > 0) result.diagnostics.push_back(cut);
        if (!doc.loading) check_music(result, base, folder, &result.diagnostics);
        for (const CheckDiagnostic& d : result.diagnostics) print(shown, d, werror, &counts);
    }
    auto plural = [](int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); };
    std::printf("%s, %s\n", plural(counts.errors, "error").c_str(), plural(counts.warnings, "warning").c_str());
    std::fflush(stdout);
    if (counts.errors > 0) throw CLI::RuntimeError(1);
}

}  // namespace

std::string check_music_file(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return "music file '" + path + "' is missing";
    const std::string name = fs::path(path).filename().string();
    if (!fs::is_regular_file(path, ec)) return "music file '" + name + "' is not a plain file: the player refuses it";
    FILE* f = std::fopen(path.c_str(), "rb");
    char magic[3] = {};
    const bool ogg = f && std::fread(magic, 1, 3, f) == 3 && std::memcmp(magic, "Ogg", 3) == 0;
    if (f) std::fclose(f);
    if (!ogg) return "music file '" + name + "' is not Ogg Vorbis (it does not begin with 'Ogg'): the demo plays silently";
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    if (!decoder)
        return "music file '" + name + "' cannot be decoded as Ogg Vorbis (stb_vorbis error " + std::to_string(error) +
               "): the demo plays silently";
    const stb_vorbis_info info = stb_vorbis_get_info(decoder);
    stb_vorbis_close(decoder);
    if (info.sample_rate != unsigned(MUSIC_RATE)) {
        return "music file '" + name + "' is at " + std::to_string(info.sample_rate) +
               " Hz: the player does not resample, so it plays at the wrong speed and pitch (encode at 44100 Hz)";
    }
    return "";
}

// The rules themselves, on standard output.
void print_rules(const std::string& format) {
    const std::string text = format == "md"    ? rules_reference_markdown()
                             : format == "xsd" ? rules_schema_xsd()
                                               : rules_fuzz_dictionary();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        fail("cannot write to standard output");
}

void add_check_command(CLI::App& app) {
    auto* cmd = app.add_subcommand("check", "Report likely mistakes in the documents of a package or a source folder");
    static std::string target;
    static bool werror = false;
    static std::string rules;
    cmd->add_option("PKG|FOLDER", target,
                    "package file, or a folder of sources (loading.xml, demo.xml and the files they name)");
    cmd->add_flag("--werror", werror, "treat warnings as errors");
    cmd->add_option("--rules", rules,
                    "print the document rules instead: md (docs/reference.md), xsd (docs/demo.xsd, an XML Schema "
                    "for editors) or dict (a libFuzzer dictionary)")
        ->check(CLI::IsMember({"md", "xsd", "dict"}));
    cmd->callback([]() {
        if (!rules.empty()) {
            if (!target.empty()) fail("--rules takes no PKG|FOLDER");
            print_rules(rules);
            return;
        }
        if (target.empty()) fail("PKG|FOLDER is required (or --rules md|xsd|dict)");
        run_check(target, werror);
    });
}
