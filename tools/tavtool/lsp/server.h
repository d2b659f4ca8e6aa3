// The language server for demo and loading documents: the state of one
// session (the documents the editor has open, the content folders they are
// checked against) and the steps of its loop, each pure apart from reading
// the folders on disk. Bytes go in with lsp_receive; the framed messages to
// send collect in `out`; time is the caller's (milliseconds on any steady
// clock), so that a test drives the pause before diagnostics without
// waiting. `tavtool lsp` (lsp.cpp) runs the loop over standard input and
// output. Depends on the lsp layer's JSON, framing and positions, the
// document index and the checker.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check.h"
#include "index/document_index.h"
#include "lsp/framing.h"
#include "lsp/json.h"

// The pause after the last change before a document is checked.
constexpr int64_t LSP_CHECK_DELAY_MS = 250;
// How long input may stop in the middle of a message before its framing is taken as wrong.
constexpr int64_t LSP_STALL_MS = 2000;

// What an open document is to the server.
enum LspKind : uint8_t {
    LSP_OTHER = 0,   // neither: nothing is reported on it
    LSP_DEMO,
    LSP_LOADING,
};

// A content folder packed as the checker reads it, kept while its files stay the same.
struct LspFolder {
    std::string signature;   // the files' names, sizes and times when packed
    std::vector<uint8_t> bytes;
    std::unique_ptr<FILE, int (*)(FILE*)> stream{nullptr, std::fclose};
    CheckEntries entries{nullptr, true, {}, nullptr};
    std::map<std::string, CheckEntryVerdict> verdicts;   // each entry read once while the files stay the same
    std::string problem;     // why the folder could not be packed ("" when it was)
};

struct LspDocument {
    std::string uri;
    std::string path;        // the file's path when the URI names a local file, else ""
    std::string text;
    std::vector<size_t> lines;   // lsp_line_starts(text)
    int64_t version = 0;
    LspKind kind = LSP_OTHER;
    int64_t check_due = -1;  // when its diagnostics are due (-1: not)
    bool published = false;  // diagnostics were sent (cleared when it stops being a document of ours)
    std::optional<DocumentIndex> index;   // of `text`, made when first asked for
};

struct LspServer {
    LspFraming framing;
    std::map<std::string, LspDocument> documents;   // by URI
    std::map<std::string, std::unique_ptr<LspFolder>> folders;   // by path
    bool initialized = false;
    bool shutdown = false;   // shutdown was asked for: only exit is answered now
    bool ended = false;      // exit came, or input closed
    bool snippets = false;   // the client takes snippets in completions
    int64_t last_input = 0;  // when bytes last arrived
    bool stall_seen = false; // what is pending was looked at for a stall since they arrived
    std::string out;         // framed messages waiting to be written
};

// Bytes from the client at time `now`: every whole message is handled.
void lsp_receive(LspServer* server, std::string_view bytes, int64_t now);
// Time has passed without input up to `now`: due diagnostics are published,
// a message stalled in the middle is given up.
void lsp_time_passes(LspServer* server, int64_t now);
// How long the loop may wait for input before lsp_time_passes has something
// to do (-1: nothing is due).
int64_t lsp_wait(const LspServer& server, int64_t now);
// The client closed its end.
void lsp_input_closed(LspServer* server);
// The process's exit status once ended: 0 when shutdown came first, else 1.
int lsp_exit_status(const LspServer& server);

// The kind of a document by its file name (demo.xml, loading.xml) or its
// root element (Demo, Loading).
LspKind lsp_document_kind(const std::string& path, const std::string& text);
// The local path a file: URI names ("" for another scheme), and back.
std::string lsp_uri_path(const std::string& uri);
std::string lsp_path_uri(const std::string& path);
