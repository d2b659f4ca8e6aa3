// `tavtool renumber FILE --insert|--delete|--move ...`: a record of a demo or
// loading document inserted, deleted or moved, and every handle in the
// document rewritten so that it names the record it named before (the
// document index's renumbering); the file is written atomically. A deletion
// that would leave handles naming the deleted record is refused, each such
// handle listed, unless --force sets them to 0. --dry-run writes nothing and
// lists what would change.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checker/check.h"
#include "commands.h"
#include "core/errors.h"
#include "core/files.h"
#include "index/document_index.h"
#include "index/renumber.h"

namespace {

constexpr const char* COMMAND = "renumber";

// The kinds of records, for messages: "Layer, ProceduralTexture, ...".
std::vector<std::string> kinds() {
    std::vector<std::string> out;
    // Every pool from 0 to XML_POOL_COUNT - 1, in enum order, named as the index names them.
    for (uint32_t p = 0; p < XML_POOL_COUNT; ++p) out.push_back(index_pool_name(XmlPool(p)));
    return out;
}

XmlPool kind_named(const std::string& name) {
    // XML_POOL_NONE is the index's answer for a name that matches no kind.
    const XmlPool pool = index_pool_named(name);
    if (pool != XML_POOL_NONE) return pool;
    std::string message = "'" + name + "' is no kind of record";
    // A close spelling is offered only when check_suggestion finds one; the full list of kinds
    // follows either way.
    const std::string close = check_suggestion(name, kinds());
    if (!close.empty()) message += "; did you mean '" + close + "'?";
    std::string all;
    for (const std::string& k : kinds()) all += (all.empty() ? "" : ", ") + k;
    tool_fail(COMMAND, message + " (the kinds: " + all + ")");
}

uint32_t position_of(const std::string& text, const std::string& option) {
    char* end = nullptr;
    // Base ten, and the whole text must be the number: "", "3x", "0" and "100001" are all refused
    // with the option's name.
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1 || n > 100000)
        tool_fail(COMMAND, option + ": '" + text + "' is not a record's number (1, 2, ...)");
    return uint32_t(n);
}

// "Variable:3" or "Variable:3:1": the kind and the numbers after it.
RenumberRequest request_of(RenumberAction action, const std::string& value, const std::string& option, size_t numbers) {
    std::vector<std::string> parts;
    size_t at = 0;
    // Splits at every colon: "Variable:3:1" gives Variable, 3 and 1; a trailing colon leaves an
    // empty last part that position_of refuses.
    for (size_t colon; (colon = value.find(':', at)) != std::string::npos; at = colon + 1) parts.push_back(value.substr(at, colon - at));
    parts.push_back(value.substr(at));
    // Insert and delete need exactly two parts and move three, so "Variable:3:1" given to --delete
    // fails here.
    if (parts.size() != numbers + 1)
        tool_fail(COMMAND, option + " takes " + (numbers == 1 ? "KIND:N" : "KIND:FROM:TO") + ", not '" + value + "'");
    RenumberRequest request;
    request.action = action;
    request.pool = kind_named(parts[0]);
    request.position = position_of(parts[1], option);
    // The target position is read only for a move.
    if (numbers == 2) request.to = position_of(parts[2], option);
    return request;
}

RenumberRequest request_of(const RenumberOptions& o) {
    // Each non-empty option counts one, so none or two of them fail alike.
    const int given = !o.insert.empty() + !o.remove.empty() + !o.move.empty();
    if (given != 1) tool_fail(COMMAND, "give one of --insert, --delete and --move");
    // --element is required with --insert and refused without it.
    if (!o.insert.empty() && o.element.empty()) tool_fail(COMMAND, "--insert needs --element, the new element's text");
    if (o.insert.empty() && !o.element.empty()) tool_fail(COMMAND, "--element goes with --insert");
    if (!o.insert.empty()) {
        RenumberRequest request = request_of(RENUMBER_INSERT, o.insert, "--insert", 1);
        request.element = o.element;
        return request;
    }
    if (!o.remove.empty()) return request_of(RENUMBER_DELETE, o.remove, "--delete", 1);
    // Exactly one option was given, so only --move remains.
    return request_of(RENUMBER_MOVE, o.move, "--move", 2);
}

// "Variable 3", the record a handle named.
std::string named(const IndexHandle& h) { return std::string(index_pool_name(h.pool)) + " " + std::to_string(h.value); }

// The "file:line:column: " prefix editors use to jump to a handle.
std::string where(const std::string& file, const IndexHandle& h) {
    return file + ":" + std::to_string(h.line) + ":" + std::to_string(h.column) + ": ";
}

std::string what_happens(const RenumberRequest& r) {
    const std::string record = std::string(index_pool_name(r.pool)) + " " + std::to_string(r.position);
    if (r.action == RENUMBER_INSERT) return "a new " + record + " inserted";
    if (r.action == RENUMBER_DELETE) return record + " deleted";
    return record + " moved to " + std::to_string(r.to);
}

}  // namespace

CommandRow renumber_command(RenumberOptions* o) {
    return {.name = COMMAND,
            .summary = "Insert, delete or move a record of a document and renumber every handle to it",
            .options = {
                {.name = "FILE", .target = &o->file, .help = "a demo or loading document (demo.xml, loading.xml)",
                 .required = true, .check = OPTION_EXISTING_FILE},
                {.name = "--insert", .target = &o->insert,
                 .help = "KIND:N: insert --element as record N of its kind (Variable:3)"},
                {.name = "--element", .target = &o->element, .help = "the new element's text, for --insert"},
                {.name = "--delete", .target = &o->remove, .help = "KIND:N: delete record N of its kind"},
                {.name = "--move", .target = &o->move, .help = "KIND:FROM:TO: move record FROM of its kind to TO"},
                {.name = "--force", .target = &o->force,
                 .help = "delete even when handles name the record (they become 0, which names nothing)"},
                {.name = "--dry-run", .target = &o->dry_run, .help = "write nothing; list what would change"},
            },
            .footer = "Handles name records by their position among the elements of a kind; after the change each "
                      "names the record it named before. The file is replaced only when everything succeeds."};
}

void renumber_run(const RenumberOptions& o) {
    const RenumberRequest request = request_of(o);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole_file(o.file, &bytes, &error)) tool_fail(COMMAND, error);
    const std::string text(bytes.begin(), bytes.end());
    // strlen stops at the first zero byte, so a shorter length means the file holds one; it is
    // refused before indexing.
    if (std::strlen(text.c_str()) != text.size())
        tool_fail(COMMAND, o.file + " holds a zero byte (the player reads nothing after it): nothing written");
    const DocumentIndex index = document_index(text);
    // renumber works from the index of the unchanged text and returns the patches, the changed
    // handles and the dangling ones as indices into index.handles.
    const RenumberResult result = renumber(text, index, request);
    if (!result.error.empty()) tool_fail(COMMAND, o.file + ": " + result.error);

    // Without --force every handle naming the deleted record is listed on stderr and the command
    // fails before anything is written, dry run or not.
    if (!result.dangling.empty() && !o.force) {
        for (size_t d : result.dangling) {
            const IndexHandle& h = index.handles[d];
            std::fprintf(stderr, "%s%s names the record to delete (%s)\n", where(o.file, h).c_str(), named(h).c_str(),
                         h.attribute.empty() ? "a text" : ("attribute " + h.attribute).c_str());
        }
        tool_fail(COMMAND, std::to_string(result.dangling.size()) +
                               (result.dangling.size() == 1 ? " handle names " : " handles name ") +
                               index_pool_name(request.pool) + " " + std::to_string(request.position) +
                               ": nothing written (--force sets them to 0)");
    }
    if (o.dry_run) {
        for (const RenumberedHandle& c : result.changed) {
            const IndexHandle& h = index.handles[c.handle];
            // Cast for %lld, whatever integer type the new number has.
            std::printf("%s%s becomes %lld\n", where(o.file, h).c_str(), named(h).c_str(), static_cast<long long>(c.number));
        }
    } else {
        // All patches apply to the text as read, and the file is replaced only through
        // write_file_atomically.
        const std::string patched = text_patches_apply(text, result.patches);
        if (!write_file_atomically(o.file, std::vector<uint8_t>(patched.begin(), patched.end()), &error))
            tool_fail(COMMAND, error);
    }
    // Nonzero only under --force, since dangling handles without it failed above; 5 changed with 2
    // dangling prints "3 handles renumbered, 2 set to 0".
    const size_t set_to_zero = result.dangling.size();
    std::printf("%s: %s; %zu handle%s renumbered%s%s\n", o.file.c_str(), what_happens(request).c_str(),
                result.changed.size() - set_to_zero, result.changed.size() - set_to_zero == 1 ? "" : "s",
                set_to_zero ? (", " + std::to_string(set_to_zero) + " set to 0").c_str() : "",
                o.dry_run ? " (dry run: nothing written)" : "");
    // Flushed so the summary is out before the command returns.
    std::fflush(stdout);
}
