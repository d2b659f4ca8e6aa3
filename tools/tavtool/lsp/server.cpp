// The server's session (see server.h): messages read from the framing,
// dispatched by method, documents kept in step with the editor's edits, and
// each document checked a pause after its last change against its content
// folder as it is on disk.
#include "lsp/server.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/files.h"
#include "lsp/features.h"
#include "lsp/text_positions.h"
#include "package/content_folder.h"
#include "package/package_writer.h"

namespace {

namespace fs = std::filesystem;

// JSON-RPC's and the protocol's error codes.
constexpr int ERROR_PARSE = -32700;
// Sent for requests that arrive twice or after shutdown, and for messages shaped wrongly.
constexpr int ERROR_INVALID_REQUEST = -32600;
constexpr int ERROR_METHOD_NOT_FOUND = -32601;
constexpr int ERROR_INVALID_PARAMS = -32602;
constexpr int ERROR_NOT_INITIALIZED = -32002;

// The protocol's numbers for what the server offers.
constexpr int SYNC_INCREMENTAL = 2;

// A folder whose files add up to more is not packed for every check.
constexpr uintmax_t FOLDER_MAX_BYTES = uintmax_t(512) << 20;

// Every response and notification passes through here and is appended, already framed, to s->out.
void send(LspServer* s, const Json& message) { s->out += lsp_frame(json_write(message)); }

Json message_base() {
    Json m = json_object();
    json_set(&m, "jsonrpc", json_string("2.0"));
    return m;
}

// The id is echoed exactly as received, whether a number or a string.
void respond(LspServer* s, const Json& id, Json result) {
    Json m = message_base();
    json_set(&m, "id", id);
    json_set(&m, "result", std::move(result));
    send(s, m);
}

void respond_error(LspServer* s, const Json& id, int code, const std::string& text) {
    Json m = message_base();
    json_set(&m, "id", id);
    Json error = json_object();
    json_set(&error, "code", json_number(code));
    json_set(&error, "message", json_string(text));
    json_set(&m, "error", std::move(error));
    send(s, m);
}

void notify(LspServer* s, const char* method, Json params) {
    Json m = message_base();
    json_set(&m, "method", json_string(method));
    json_set(&m, "params", std::move(params));
    send(s, m);
}

// Announces incremental sync (2): each didChange carries ranged edits that lsp_apply_change
// applies. Positions are counted in UTF-16 units. Completion is offered on '<', space and the
// double quote.
Json capabilities() {
    Json sync = json_object();
    json_set(&sync, "openClose", json_bool(true));
    json_set(&sync, "change", json_number(SYNC_INCREMENTAL));
    Json save = json_object();
    json_set(&save, "includeText", json_bool(false));
    json_set(&sync, "save", std::move(save));

    Json completion = json_object();
    Json triggers = json_array();
    for (const char* t : {"<", " ", "\""}) json_push(&triggers, json_string(t));
    json_set(&completion, "triggerCharacters", std::move(triggers));

    Json actions = json_object();
    Json kinds = json_array();
    json_push(&kinds, json_string("refactor.rewrite"));
    json_set(&actions, "codeActionKinds", std::move(kinds));

    Json c = json_object();
    json_set(&c, "positionEncoding", json_string("utf-16"));
    json_set(&c, "textDocumentSync", std::move(sync));
    json_set(&c, "completionProvider", std::move(completion));
    json_set(&c, "hoverProvider", json_bool(true));
    json_set(&c, "definitionProvider", json_bool(true));
    json_set(&c, "referencesProvider", json_bool(true));
    json_set(&c, "documentSymbolProvider", json_bool(true));
    json_set(&c, "codeActionProvider", std::move(actions));
    json_set(&c, "inlayHintProvider", json_bool(true));

    Json result = json_object();
    json_set(&result, "capabilities", std::move(c));
    Json info = json_object();
    json_set(&info, "name", json_string("tavtool"));
    json_set(&result, "serverInfo", std::move(info));
    return result;
}

LspPosition position_of(const Json* p) {
    return LspPosition{json_get_int(p, "line"), json_get_int(p, "character")};
}

LspRange range_of(const Json* r) {
    return LspRange{position_of(json_get(r, "start")), position_of(json_get(r, "end"))};
}

// ---- folders ---------------------------------------------------------------

// What changes when a file of the folder changes: names, sizes, times.
std::string folder_signature(const std::string& folder, uintmax_t* total) {
    std::vector<std::string> rows;
    std::error_code ec;
    *total = 0;
    // The error_code forms mean an unreadable or missing folder yields an empty signature and a
    // total of 0 instead of an exception. Subfolders and other non-regular entries are left out.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (!it->is_regular_file(e)) continue;
        const uintmax_t size = it->file_size(e);
        const auto time = it->last_write_time(e).time_since_epoch().count();
        *total += size;
        rows.push_back(it->path().filename().string() + "/" + std::to_string(size) + "/" + std::to_string(time));
    }
    // Sorting makes the signature independent of the directory's iteration order.
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
}

// The folder as the checker reads it, packed again when its files changed.
// "" stands for no folder: an empty package.
LspFolder* folder_for(LspServer* s, const std::string& folder) {
    // One record per folder, created on first use and kept for the session. It is rebuilt only
    // when there is no stream yet or the signature changed. For "" the signature is always empty,
    // so that package is built once.
    std::unique_ptr<LspFolder>& f = s->folders[folder];
    if (!f) f = std::make_unique<LspFolder>();
    uintmax_t total = 0;
    const std::string signature = folder.empty() ? "" : folder_signature(folder, &total);
    if (f->stream && signature == f->signature) return f.get();

    f->signature = signature;
    // memory_stream is given the address of f->bytes, so the old stream is dropped before those
    // bytes are cleared and rebuilt.
    f->stream.reset();
    f->bytes.clear();
    f->verdicts.clear();
    f->entries = CheckEntries{nullptr, true, {}, &f->verdicts};
    f->problem.clear();
    std::vector<PackageInput> inputs;
    std::string error;
    // In both failure cases, inputs end up empty and an empty package is built below, so checking
    // still runs and the problem is reported as a diagnostic.
    if (total > FOLDER_MAX_BYTES) {
        f->problem = "the folder's files add up to more than " + std::to_string(FOLDER_MAX_BYTES >> 20) +
                     " MiB: the files the document names are not looked for";
    } else if (!folder.empty() && !content_folder_inputs(folder, &inputs, &error, &f->entries.unpackable)) {
        f->problem = error + ": the files the document names are not looked for";
        inputs.clear();
    }
    // If building fails, a second build with no inputs gives the checker an empty package. Its
    // result is not tested; a null stream shows up in check instead.
    if (!package_build(inputs, &f->bytes, &error)) {
        f->problem = error;
        inputs.clear();
        package_build(inputs, &f->bytes, &error);
    }
    f->stream.reset(memory_stream(&f->bytes));
    f->entries.package = f->stream.get();
    return f.get();
}

bool saved_file(const fs::path& path) {
    std::error_code ec;
    // An empty file counts as not saved. The final !ec catches a failure of file_size.
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

// The folder the document is checked against: the one its file is saved in,
// or one that holds a content folder's documents. Else "": a name that only
// looks like a path (an unsaved document, or a place such as /proc whose
// files are not what they seem) reads nothing from the disk.
std::string folder_of(const LspDocument& doc) {
    if (doc.path.empty()) return "";
    const fs::path parent = fs::path(doc.path).parent_path();
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    // A folder qualifies when the document's own file is saved there, or the folder holds a saved
    // demo or loading source. A bare file name has no parent and resolves to ".".
    if (saved_file(doc.path) || saved_file(folder / CONTENT_DEMO_SOURCE) || saved_file(folder / CONTENT_LOADING_SOURCE))
        return folder.string();
    return "";
}

// ---- documents -------------------------------------------------------------

std::vector<CheckDiagnostic> check(LspServer* s, const LspDocument& doc) {
    const std::string folder = folder_of(doc);
    LspFolder* f = folder_for(s, folder);
    std::vector<CheckDiagnostic> out;
    // A null package means no stream could be made for the folder's bytes. The document is then
    // reported as unchecked rather than checked against nothing.
    if (!f->entries.package) {
        out.push_back(CheckDiagnostic{0, 0, false, "the document cannot be checked: no memory for its folder"});
        return out;
    }
    // Only the text before the end check_text_end gives is checked. When that end comes before the
    // document's end, a diagnostic at the cut position tells the user the rest is not read.
    const size_t end = check_text_end(doc.text);
    const std::string text = doc.text.substr(0, end);
    CheckDocumentResult result = check_document(text, doc.kind == LSP_LOADING, f->entries);
    out = std::move(result.diagnostics);
    if (end < doc.text.size()) {
        CheckDiagnostic cut{0, 0, false, "a zero byte ends the document here: the rest is not read"};
        CheckLines(doc.text).locate(end, &cut.line, &cut.column);
        out.push_back(cut);
    }
    // Only demo documents that live in a real folder also get the music check.
    if (doc.kind == LSP_DEMO && !folder.empty()) {
        CheckMusic music = check_music(result, music_folder_of(folder, true), true);
        out.insert(out.end(), music.diagnostics.begin(), music.diagnostics.end());
    }
    if (!f->problem.empty()) out.push_back(CheckDiagnostic{0, 0, false, folder + ": " + f->problem});
    if (folder.empty())
        out.push_back(CheckDiagnostic{0, 0, false, "the document is not saved in a content folder yet: the files it "
                                                   "names are looked for in none"});
    return out;
}

void publish(LspServer* s, LspDocument* doc) {
    // Clears the pending check first, whatever follows. An LSP_OTHER document that never got
    // diagnostics sends nothing. One that did gets an empty list, which clears the editor's old
    // diagnostics, and its published flag then drops so it is not cleared twice.
    doc->check_due = -1;
    if (doc->kind == LSP_OTHER && !doc->published) return;
    Json params = json_object();
    json_set(&params, "uri", json_string(doc->uri));
    json_set(&params, "version", json_number(double(doc->version)));
    json_set(&params, "diagnostics",
             doc->kind == LSP_OTHER ? json_array() : lsp_diagnostics_json(*doc, check(s, *doc)));
    notify(s, "textDocument/publishDiagnostics", std::move(params));
    doc->published = doc->kind != LSP_OTHER;
}

void did_open(LspServer* s, const Json* params, int64_t now) {
    const Json* item = json_get(params, "textDocument");
    const std::string uri = json_get_string(item, "uri");
    if (uri.empty()) return;
    // Opening a uri that is already open replaces its whole record. check_due = now makes the
    // first check run at the next lsp_time_passes, without the edit delay.
    LspDocument& doc = s->documents[uri];
    doc = LspDocument{};
    doc.uri = uri;
    doc.path = lsp_uri_path(uri);
    doc.text = json_get_string(item, "text");
    doc.lines = lsp_line_starts(doc.text);
    doc.version = json_get_int(item, "version");
    doc.kind = lsp_document_kind(doc.path, doc.text);
    doc.check_due = now;
}

void did_change(LspServer* s, const Json* params, int64_t now) {
    const Json* item = json_get(params, "textDocument");
    const auto it = s->documents.find(json_get_string(item, "uri"));
    const Json* changes = json_get(params, "contentChanges");
    if (it == s->documents.end() || !changes || changes->type != JSON_ARRAY) return;
    LspDocument& doc = it->second;
    // Changes are applied in the order given, each to the text left by the one before. A change
    // without a range replaces the whole text; one without string text is skipped.
    for (const Json& change : changes->items) {
        const Json* range = json_get(&change, "range");
        const Json* text = json_get(&change, "text");
        if (!text || text->type != JSON_STRING) continue;
        lsp_apply_change(&doc.text, &doc.lines, !range, range ? range_of(range) : LspRange{}, text->string);
    }
    doc.version = json_get_int(item, "version", doc.version);
    doc.kind = lsp_document_kind(doc.path, doc.text);
    // The index is dropped because the text changed. The check is deferred LSP_CHECK_DELAY_MS past
    // this change, so each change postpones it again.
    doc.index.reset();
    doc.check_due = now + LSP_CHECK_DELAY_MS;
}

void did_close(LspServer* s, const Json* params) {
    const auto it = s->documents.find(json_get_string(json_get(params, "textDocument"), "uri"));
    if (it == s->documents.end()) return;
    // Setting the kind to LSP_OTHER makes publish send an empty list, clearing the editor's
    // diagnostics before the record is erased.
    if (it->second.published) {
        it->second.kind = LSP_OTHER;
        publish(s, &it->second);
    }
    s->documents.erase(it);
}

// A saved file may be one the others name: every document of its folder is checked again.
void did_save(LspServer* s, const Json* params, int64_t now) {
    const auto it = s->documents.find(json_get_string(json_get(params, "textDocument"), "uri"));
    if (it == s->documents.end()) return;
    const std::string folder = folder_of(it->second);
    for (auto& [uri, doc] : s->documents)
        if (folder_of(doc) == folder && (doc.check_due < 0 || doc.check_due > now)) doc.check_due = now;
}

// ---- requests --------------------------------------------------------------

void request(LspServer* s, const std::string& method, const Json& id, const Json* params) {
    if (method == "initialize") {
        // A repeated initialize is refused. Before the first one, every other request gets
        // ERROR_NOT_INITIALIZED; after shutdown, every request is refused.
        if (s->initialized) return respond_error(s, id, ERROR_INVALID_REQUEST, "initialize came twice");
        s->initialized = true;
        const Json* item = json_get(
            json_get(json_get(json_get(params, "capabilities"), "textDocument"), "completion"), "completionItem");
        // Snippets are used in completions only when the client's capabilities report
        // snippetSupport; a missing path reads as false.
        s->snippets = json_get_bool(item, "snippetSupport");
        return respond(s, id, capabilities());
    }
    if (!s->initialized) return respond_error(s, id, ERROR_NOT_INITIALIZED, "initialize must come first");
    if (s->shutdown) return respond_error(s, id, ERROR_INVALID_REQUEST, "the server is shutting down");
    if (method == "shutdown") {
        s->shutdown = true;
        return respond(s, id, json_null());
    }
    using Handler = Json (*)(LspDocument*, const Json*, const LspServer&);
    struct Row {
        const char* method;
        Handler handler;
    };
    // The lambdas capture nothing, so they convert to plain function pointers, and the table can
    // be static constexpr.
    static constexpr Row ROWS[] = {
        {"textDocument/completion",
         [](LspDocument* d, const Json* p, const LspServer& sv) {
             return lsp_completion(d, position_of(json_get(p, "position")), sv.snippets);
         }},
        {"textDocument/hover",
         [](LspDocument* d, const Json* p, const LspServer&) { return lsp_hover(d, position_of(json_get(p, "position"))); }},
        {"textDocument/inlayHint",
         [](LspDocument* d, const Json* p, const LspServer&) { return lsp_inlay_hints(d, range_of(json_get(p, "range"))); }},
        {"textDocument/definition",
         [](LspDocument* d, const Json* p, const LspServer&) {
             return lsp_definition(d, position_of(json_get(p, "position")));
         }},
        {"textDocument/references",
         [](LspDocument* d, const Json* p, const LspServer&) {
             return lsp_references(d, position_of(json_get(p, "position")),
                                   json_get_bool(json_get(p, "context"), "includeDeclaration"));
         }},
        {"textDocument/documentSymbol",
         [](LspDocument* d, const Json*, const LspServer&) { return lsp_document_symbols(d); }},
        {"textDocument/codeAction",
         [](LspDocument* d, const Json* p, const LspServer&) { return lsp_code_actions(d, range_of(json_get(p, "range"))); }},
    };
    for (const Row& row : ROWS) {
        if (method != row.method) continue;
        const std::string uri = json_get_string(json_get(params, "textDocument"), "uri");
        // A missing uri is a malformed request. An unknown or non-demo document is not an error:
        // it simply has nothing to offer.
        if (uri.empty()) return respond_error(s, id, ERROR_INVALID_PARAMS, method + " needs textDocument.uri");
        const auto it = s->documents.find(uri);
        // A document that is not open, or not a demo or loading document: nothing to say.
        if (it == s->documents.end() || it->second.kind == LSP_OTHER) return respond(s, id, json_null());
        return respond(s, id, row.handler(&it->second, params, *s));
    }
    respond_error(s, id, ERROR_METHOD_NOT_FOUND, "no method " + method);
}

void notification(LspServer* s, const std::string& method, const Json* params, int64_t now) {
    // exit is honoured even before initialize or after shutdown. Every other notification is
    // ignored until initialize and after shutdown.
    if (method == "exit") {
        s->ended = true;
        return;
    }
    if (!s->initialized || s->shutdown) return;
    if (method == "textDocument/didOpen") did_open(s, params, now);
    else if (method == "textDocument/didChange") did_change(s, params, now);
    else if (method == "textDocument/didClose") did_close(s, params);
    else if (method == "textDocument/didSave") did_save(s, params, now);
    // Any other notification ($/cancelRequest, initialized, ...) needs nothing.
}

void message(LspServer* s, const std::string& body, int64_t now) {
    Json m;
    std::string error;
    // A body that is not JSON gets a parse error with a null id, since no id could be read.
    if (!json_parse(body, &m, &error)) return respond_error(s, json_null(), ERROR_PARSE, "not JSON: " + error);
    const Json* id = json_get(&m, "id");
    // Only numbers and strings are usable ids. A null id with a method passes the check below and
    // is handled as a notification. Any other id type is refused.
    const bool has_id = id && (id->type == JSON_NUMBER || id->type == JSON_STRING);
    const Json* method = json_get(&m, "method");
    if (!method) {
        // A response to a request of ours (the server makes none) is dropped.
        if (json_get(&m, "result") || json_get(&m, "error")) return;
        return respond_error(s, has_id ? *id : json_null(), ERROR_INVALID_REQUEST, "a message without a method");
    }
    if (method->type != JSON_STRING || (id && !has_id && id->type != JSON_NULL))
        return respond_error(s, has_id ? *id : json_null(), ERROR_INVALID_REQUEST, "a method or id of the wrong type");
    const Json* params = json_get(&m, "params");
    if (has_id) request(s, method->string, *id, params);
    else notification(s, method->string, params, now);
}

}  // namespace

// Resets stall tracking, then handles whole messages until the framing needs more bytes. Once exit
// has been handled, the loop stops and the remaining pending bytes stay unread.
void lsp_receive(LspServer* s, std::string_view bytes, int64_t now) {
    s->last_input = now;
    s->stall_seen = false;
    lsp_framing_feed(&s->framing, bytes);
    std::string body, error;
    while (!s->ended) {
        const LspFrame frame = lsp_framing_next(&s->framing, &body, &error);
        if (frame == LSP_FRAME_NEED_MORE) break;
        // A broken frame is reported with a null id, and the loop goes on, because the framing has
        // already skipped past the bad bytes.
        if (frame == LSP_FRAME_BROKEN) respond_error(s, json_null(), ERROR_PARSE, error);
        else message(s, body, now);
    }
}

void lsp_time_passes(LspServer* s, int64_t now) {
    if (s->ended) return;
    // The stall test runs at most once per pause in input, as stall_seen stays set until
    // lsp_receive clears it on the next bytes.
    if (!s->framing.pending.empty() && !s->stall_seen && now - s->last_input >= LSP_STALL_MS) {
        s->stall_seen = true;
        std::string error;
        if (lsp_framing_stalled(&s->framing, &error) == LSP_FRAME_BROKEN) {
            respond_error(s, json_null(), ERROR_PARSE, error);
            // Feeding no bytes makes the framing read the header now at the front of pending right
            // away, without waiting for more input.
            lsp_receive(s, "", now);
        }
    }
    for (auto& [uri, doc] : s->documents)
        if (doc.check_due >= 0 && doc.check_due <= now) publish(s, &doc);
}

int64_t lsp_wait(const LspServer& s, int64_t now) {
    // Returns the milliseconds until the next stall test or document check, 0 when one is already
    // due, and -1 when nothing is scheduled. Example: now 1000, a check due at 1300 and a stall
    // test at 1200 give 200.
    int64_t wait = -1;
    const auto sooner = [&](int64_t due) {
        const int64_t w = std::max<int64_t>(0, due - now);
        if (wait < 0 || w < wait) wait = w;
    };
    if (!s.framing.pending.empty() && !s.stall_seen) sooner(s.last_input + LSP_STALL_MS);
    for (const auto& [uri, doc] : s.documents)
        if (doc.check_due >= 0) sooner(doc.check_due);
    return wait;
}

void lsp_input_closed(LspServer* s) { s->ended = true; }

// Status 0 only when shutdown came before the input ended or exit arrived; otherwise 1.
int lsp_exit_status(const LspServer& s) { return s.shutdown ? 0 : 1; }

LspKind lsp_document_kind(const std::string& path, const std::string& text) {
    const std::string name = fs::path(path).filename().string();
    // The file name decides first. Only other files are judged by their root element.
    if (name == CONTENT_DEMO_SOURCE) return LSP_DEMO;
    if (name == CONTENT_LOADING_SOURCE) return LSP_LOADING;
    // The root element: the first tag that is not a declaration, a comment or a processing instruction.
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        // A comment is skipped whole, and one never closed makes the document LSP_OTHER. For "<?"
        // or "<!", only the '<' is passed, and the search resumes at the next '<'.
        if (text.compare(at, 4, "<!--") == 0) {
            const size_t end = text.find("-->", at + 4);
            if (end == std::string::npos) return LSP_OTHER;
            at = end + 3;
            continue;
        }
        if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) {
            ++at;
            continue;
        }
        size_t end = at + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        const std::string root = text.substr(at + 1, end - at - 1);
        if (root == "Demo") return LSP_DEMO;
        if (root == "Loading") return LSP_LOADING;
        return LSP_OTHER;
    }
    return LSP_OTHER;
}

std::string lsp_uri_path(const std::string& uri) {
    constexpr std::string_view SCHEME = "file://";
    // Only file URIs map to a path; any other scheme yields "", which reads nothing from the disk.
    if (uri.compare(0, SCHEME.size(), SCHEME) != 0) return "";
    std::string path;
    for (size_t i = SCHEME.size(); i < uri.size(); ++i) {
        // i + 2 < size makes sure both hex digits exist. A '%' not followed by two hex digits is
        // copied as it stands. Example: "%20" becomes a space.
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path.push_back(char(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            path.push_back(uri[i]);
        }
    }
    // file:///C:/x on Windows: the drive without the slash before it.
    if (path.size() > 2 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
    return path;
}

std::string lsp_path_uri(const std::string& path) {
    std::string uri = "file://";
    if (!path.empty() && path[0] != '/') uri += '/';
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == ':') {
            uri.push_back(char(c));
        } else {
            char escape[4];
            // Each byte outside the kept set is escaped on its own as %XX in upper-case hex;
            // escape[4] holds those three characters plus the terminator.
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}
