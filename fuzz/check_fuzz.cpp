// `tavtool check` on whole documents: the input's parts (fuzz_parts.h) are
// the demo document, the loading document (the part named loading.xml, when
// there is one) and the entries they name (images, models...), stored as is
// or compressed ("%%%z", as model entries are). The entries become a package
// in memory, as the checker reads one; a part no package can hold (a name
// of more than 32 bytes, a repeated name, an empty file) is reported as
// unpackable, as a folder's file is, and the check then runs in folder mode.
// Each document is cut at its first zero byte and checked as `tavtool check`
// checks it. What must hold besides no crash: every diagnostic has a message
// and points into the text it is about (a line and a column that exist, or
// line 0 for the whole file), and a music file name is at most 32 bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "checker/check.h"
#include "demo/demo.h"
#include "fuzz_parts.h"
#include "package/package_writer.h"
#include "storage/package_format.h"

namespace {

constexpr size_t MAX_PARTS = 16;
constexpr size_t MUSIC_NAME_SIZE = sizeof(Demo::music_file);   // what the player keeps of the name

// Characters of each line, as columns count them (UTF-8 lead bytes).
std::vector<int32_t> line_lengths(const std::string& text) {
    std::vector<int32_t> lengths{0};
    for (char c : text) {
        if (c == '\n') lengths.push_back(0);
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++lengths.back();
    }
    return lengths;
}

void check_result(const std::string& text, const CheckDocumentResult& result) {
    const std::vector<int32_t> lengths = line_lengths(text);
    for (const CheckDiagnostic& d : result.diagnostics) {
        if (d.message.empty()) __builtin_trap();
        if (d.line == 0) continue;   // about the whole file
        if (d.line < 0 || size_t(d.line) > lengths.size()) __builtin_trap();
        if (d.column < 1 || d.column > lengths[size_t(d.line) - 1] + 1) __builtin_trap();
    }
    if (result.music_file.size() > MUSIC_NAME_SIZE) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<FuzzPart> parts = fuzz_parts(data, size, MAX_PARTS);
    std::string demo = std::move(parts[0].bytes);
    std::string loading;
    bool has_loading = false;
    std::vector<PackageInput> inputs;
    std::set<std::string> names;
    CheckEntries entries{nullptr, false, {}, nullptr};
    for (size_t i = 1; i < parts.size(); ++i) {
        FuzzPart& part = parts[i];
        if (part.name == "loading.xml" && !has_loading) {
            loading = std::move(part.bytes);
            has_loading = true;
            continue;
        }
        if (part.compressed) part.bytes = fuzz_compressed_entry(part.bytes);
        std::vector<uint8_t> bytes(part.bytes.begin(), part.bytes.end());
        if (part.name.empty() || part.name.size() > PACKAGE_NAME_SIZE || part.name.find('\0') != std::string::npos)
            entries.unpackable[part.name] = "'" + part.name + "' cannot be an entry name";
        else if (bytes.empty())
            entries.unpackable[part.name] = "'" + part.name + "' is empty: a package cannot hold it";
        else if (names.insert(part.name).second)
            inputs.push_back(PackageInput{part.name, std::move(bytes)});
    }
    entries.folder = !entries.unpackable.empty();
    std::vector<uint8_t> package;
    std::string error;
    if (!package_build(inputs, &package, &error)) __builtin_trap();   // the parts were chosen to fit
    entries.package = fmemopen(package.data(), package.size(), "rb");
    if (!entries.package) std::abort();

    // The player's text ends at the first zero byte.
    for (std::string* text : {&loading, &demo}) text->resize(check_text_end(*text));
    if (has_loading) check_result(loading, check_document(loading, true, entries));
    check_result(demo, check_document(demo, false, entries));
    std::fclose(entries.package);
    return 0;
}
