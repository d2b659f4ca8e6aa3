// The language server's session, window-free: tables of protocol exchanges
// (what the client sends, how much time passes, what the server must answer),
// framing errors the server recovers from, edits in both kinds of sync,
// diagnostics after the pause, and the answers about a small document
// (completion, hover, inlay hints, definition, references, symbols, code
// actions that renumber). Time is the test's: nothing sleeps.
// Depends on: tools/tavtool/lsp (server, framing, json), tests/support (temp_dir).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "lsp/framing.h"
#include "lsp/json.h"
#include "lsp/server.h"
#include "lsp/text_positions.h"
#include "temp_dir.h"

namespace {

const std::string DOCUMENT =
    "<Demo enable_texture_combiners=\"1\" title=\"t\">\n"
    "<Data>\n"
    "  <Variable name=\"speed\"/>\n"
    "  <Variable name=\"sunset\"/>\n"
    "  <Genmesh name=\"g\" type=\"0\"><p>2</p><p>1</p></Genmesh>\n"
    "</Data>\n"
    "</Demo>\n";

// Whether `actual` has everything `expected` has: an object's members (others
// may be there too), an array's elements one for one, equal scalars.
bool matches(const Json& actual, const Json& expected, std::string* why) {
    // Type mismatch fails first, so the checks below can read the members without further tests.
    if (actual.type != expected.type) {
        *why = json_write(actual) + " is not like " + json_write(expected);
        return false;
    }
    switch (expected.type) {
        case JSON_OBJECT:
            // keys[i] names items[i]. Every expected member must exist and match, and members only
            // in `actual` are ignored.
            for (size_t i = 0; i < expected.keys.size(); ++i) {
                const Json* member = json_get(&actual, expected.keys[i]);
                if (!member) {
                    *why = "no member " + expected.keys[i] + " in " + json_write(actual);
                    return false;
                }
                if (!matches(*member, expected.items[i], why)) return false;
            }
            return true;
        // Arrays must have the same length and match element by element, so order matters.
        case JSON_ARRAY:
            if (actual.items.size() != expected.items.size()) {
                *why = json_write(actual) + " has not the elements of " + json_write(expected);
                return false;
            }
            for (size_t i = 0; i < expected.items.size(); ++i)
                if (!matches(actual.items[i], expected.items[i], why)) return false;
            return true;
        // Scalars are compared through their written form; for example, two numbers count as equal
        // when json_write prints them alike.
        default:
            if (json_write(actual) != json_write(expected)) {
                *why = json_write(actual) + " is not " + json_write(expected);
                return false;
            }
            return true;
    }
}

// The server under test, with a clock that only pass() moves, starting at 1000 ms. Nothing waits
// on real time.
struct Session {
    LspServer server;
    int64_t now = 1000;

    // Bytes go in unframed, so the framing tests can send broken headers.
    void raw(const std::string& bytes) { lsp_receive(&server, bytes, now); }
    void send(const std::string& body) { raw(lsp_frame(body)); }
    // The server is told the new time, and anything that fell due by then, such as diagnostics or
    // a stall, is written to server.out.
    void pass(int64_t ms) {
        now += ms;
        lsp_time_passes(&server, now);
    }
    // The messages written since the last call.
    std::vector<Json> take() {
        // A fresh framing reader parses the bytes the server wrote. Clearing server.out makes the
        // next take() see only newer messages.
        LspFraming framing;
        lsp_framing_feed(&framing, server.out);
        server.out.clear();
        std::vector<Json> out;
        std::string body, error;
        LspFrame f;
        while ((f = lsp_framing_next(&framing, &body, &error)) != LSP_FRAME_NEED_MORE) {
            // Everything the server writes must be a well-framed JSON message, with no partial
            // frame left in `pending`.
            EXPECT_EQ(f, LSP_FRAME_MESSAGE) << error;
            Json m;
            EXPECT_TRUE(json_parse(body, &m, &error)) << body;
            out.push_back(m);
        }
        EXPECT_TRUE(framing.pending.empty());
        return out;
    }
    // Completes the handshake and discards the initialize reply, so later take() calls start
    // empty.
    void initialize() {
        send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
        send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
        take();
    }
    void open(const std::string& uri, const std::string& text) {
        // Built with json_set so the document text gets proper JSON escaping instead of being
        // pasted into a string.
        Json params = json_object();
        Json item = json_object();
        json_set(&item, "uri", json_string(uri));
        json_set(&item, "languageId", json_string("xml"));
        json_set(&item, "version", json_number(1));
        json_set(&item, "text", json_string(text));
        json_set(&params, "textDocument", std::move(item));
        Json m = json_object();
        json_set(&m, "jsonrpc", json_string("2.0"));
        json_set(&m, "method", json_string("textDocument/didOpen"));
        json_set(&m, "params", std::move(params));
        send(json_write(m));
    }
    // One request's answer (and nothing else).
    Json ask(const std::string& method, const std::string& params) {
        // Every request uses id 77, and the single reply must carry it back. A missing reply or
        // result yields a default Json, so the caller's checks fail instead of crashing.
        send(R"({"jsonrpc":"2.0","id":77,"method":")" + method + R"(","params":)" + params + "}");
        const std::vector<Json> answers = take();
        EXPECT_EQ(answers.size(), 1u) << method;
        if (answers.size() != 1) return Json{};
        EXPECT_EQ(json_get_int(&answers[0], "id"), 77) << json_write(answers[0]);
        const Json* result = json_get(&answers[0], "result");
        EXPECT_NE(result, nullptr) << json_write(answers[0]);
        return result ? *result : Json{};
    }
};

// The taken messages are wrapped in an array so `matches` checks their count and order, while each
// message may carry more members than expected.
void expect_messages(Session* s, const std::string& expected, const std::string& step) {
    Json want;
    ASSERT_TRUE(json_parse(expected, &want, nullptr)) << expected;
    Json got = json_array();
    got.items = s->take();
    std::string why;
    EXPECT_TRUE(matches(got, want, &why)) << step << ": " << why;
}

// One step of an exchange: bytes sent (framed unless `framed` is false), or
// time passing, or input closing; then the messages expected, in order.
struct Step {
    std::string send;
    // The default expectation is an empty array: the step must produce no message.
    std::string expect = "[]";
    // When false, `send` goes out as raw bytes. The framing cases build their own headers this
    // way.
    bool framed = true;
    // A nonzero value means the step advances the clock by that many milliseconds instead of
    // sending.
    int64_t pass = 0;
    bool close = false;
};

// A time step. Its empty `send` is never sent because `pass` is checked first.
Step waiting(int64_t ms, std::string expect) { return Step{"", std::move(expect), true, ms, false}; }
Step closing() { return Step{"", "[]", true, 0, true}; }

// `ended` is compared after the last step. `status` is checked only when the session ended, and it
// defaults to 1.
struct Exchange {
    const char* name;
    std::vector<Step> steps;
    bool ended = false;
    int status = 1;
};

const std::string INIT = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
const std::string INITIALIZED = R"({"jsonrpc":"2.0","method":"initialized","params":{}})";
// Only these capabilities are checked; the real reply may list more.
const std::string INIT_REPLY = R"([{"id":1,"result":{"capabilities":{"hoverProvider":true,
    "textDocumentSync":{"openClose":true,"change":2},"positionEncoding":"utf-16"}}}])";

TEST(LspServer, ProtocolExchanges) {
    // Where an error reply comes before the initialize reply, INIT_REPLY.substr(1) drops the
    // leading '[' so both land in one expected array. In the too-long case, LSP_STALL_MS-1 ms
    // passes with nothing out, and one more millisecond releases the parse error and the reply.
    const std::vector<Exchange> exchanges = {
        {"initialize, shutdown and exit end with status 0",
         {{INIT, INIT_REPLY}, {INITIALIZED},
          {R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})", R"([{"id":2,"result":null}])"},
          {R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{}})",
           R"([{"id":3,"error":{"code":-32600}}])"},
          {R"({"jsonrpc":"2.0","method":"exit"})"}},
         true, 0},
        {"exit without shutdown ends with status 1",
         {{INIT, INIT_REPLY}, {R"({"jsonrpc":"2.0","method":"exit"})"}}, true, 1},
        {"input closing ends the session",
         {{INIT, INIT_REPLY}, closing()}, true, 1},
        {"requests before initialize are refused, notifications dropped",
         {{R"({"jsonrpc":"2.0","id":"a","method":"textDocument/hover","params":{}})",
           R"([{"id":"a","error":{"code":-32002}}])"},
          {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{}})"},
          {INIT, INIT_REPLY},
          {INIT, R"([{"id":1,"error":{"code":-32600}}])"}}},
        {"an unknown request is answered, an unknown notification ignored",
         {{INIT, INIT_REPLY},
          {R"({"jsonrpc":"2.0","id":5,"method":"workspace/frobnicate","params":{}})",
           R"([{"id":5,"error":{"code":-32601}}])"},
          {R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":5}})"},
          {R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration"})"},
          {R"({"jsonrpc":"2.0","id":6,"result":{}})"}}},
        {"broken JSON gets a parse error and the session goes on",
         {{"{\"jsonrpc\":\"2.0\",\"id\":1,", R"([{"id":null,"error":{"code":-32700}}])"},
          {"[1,2,3]", R"([{"id":null,"error":{"code":-32600}}])"},
          {R"({"jsonrpc":"2.0","id":[1],"method":"initialize"})", R"([{"id":null,"error":{"code":-32600}}])"},
          {R"({"jsonrpc":"2.0","id":1,"method":7})", R"([{"id":1,"error":{"code":-32600}}])"},
          {INIT, INIT_REPLY}}},
        {"a header without Content-Length is skipped to the next message",
         {{"Content-Type: x\r\n\r\n{}" + lsp_frame(INIT), R"([{"error":{"code":-32700}},)" + INIT_REPLY.substr(1),
           false}}},
        {"noise before a header and a length that is no number",
         {{"garbage: here\r\n\r\nContent-Length: 1x\r\n\r\n{}" + lsp_frame(INIT),
           R"([{"error":{"code":-32700}},{"error":{"code":-32700}},)" + INIT_REPLY.substr(1), false}}},
        {"a length too short: the cut body and the rest are errors, the next message is read",
         {{"Content-Length: 10\r\n\r\n" + INIT + lsp_frame(INIT),
           R"([{"error":{"code":-32700}},{"error":{"code":-32700}},)" + INIT_REPLY.substr(1), false}}},
        {"a length too long: the next header arrives inside the body, found once input stalls",
         {{"Content-Length: 500\r\n\r\n{\"a\":1}" + lsp_frame(INIT), "[]", false},
          waiting(LSP_STALL_MS - 1, "[]"),
          waiting(1, R"([{"error":{"code":-32700}},)" + INIT_REPLY.substr(1))}},
        {"a bad header with nothing after it is dropped whole",
         {{"garbage: x\r\n\r\n", R"([{"error":{"code":-32700}}])", false}, {INIT, INIT_REPLY}}},
        {"a header cut in the middle waits for the rest",
         {{"Content-Len", "[]", false},
          {"gth: " + std::to_string(INIT.size()) + "\r", "[]", false},
          {"\n\r\n" + INIT, INIT_REPLY, false}}},
        {"a length beyond the limit is refused",
         {{"Content-Length: 99999999999\r\n\r\n" + lsp_frame(INIT),
           R"([{"error":{"code":-32700}},)" + INIT_REPLY.substr(1), false}}},
    };
    // Each exchange gets a fresh Session, so no state carries over between cases.
    for (const Exchange& e : exchanges) {
        Session s;
        for (size_t k = 0; k < e.steps.size(); ++k) {
            const Step& step = e.steps[k];
            // A step does exactly one thing, chosen in this order: close, then pass time, then
            // send framed, then send raw.
            if (step.close) lsp_input_closed(&s.server);
            else if (step.pass) s.pass(step.pass);
            else if (step.framed) s.send(step.send);
            else s.raw(step.send);
            expect_messages(&s, step.expect, std::string(e.name) + ", step " + std::to_string(k + 1));
        }
        EXPECT_EQ(s.server.ended, e.ended) << e.name;
        if (e.ended) {
            EXPECT_EQ(lsp_exit_status(s.server), e.status) << e.name;
        }
    }
}

// Only part of the body has arrived, so lsp_wait reports the stall timeout as the next due time.
// Once the stall check has fired with nothing to report, no timer is due (-1). The remaining bytes
// then complete the message normally.
TEST(LspServer, ABodyStillComingKeepsNoLoopBusy) {
    Session s;
    s.raw("Content-Length: " + std::to_string(INIT.size()) + "\r\n\r\n" + INIT.substr(0, 10));
    EXPECT_EQ(lsp_wait(s.server, s.now), LSP_STALL_MS);
    s.pass(LSP_STALL_MS);
    EXPECT_TRUE(s.take().empty());
    // Looked at once: nothing is due until more input comes.
    EXPECT_EQ(lsp_wait(s.server, s.now), -1);
    s.raw(INIT.substr(10));
    expect_messages(&s, INIT_REPLY, "the rest of the body");
}

// URIs are percent-decoded, including %2F into a slash. A non-file URI gives an empty path, and a
// malformed escape is kept as written. Paths are encoded byte by byte and round-trip '#' and '?'.
// The kind is decided by the file name (loading.xml with a <Demo/> root is still LOADING),
// otherwise by the root element after the declaration, comments and doctype. <Demonstration> is
// not <Demo>, and an unclosed comment leaves no root.
TEST(LspServer, UrisPathsAndKinds) {
    EXPECT_EQ(lsp_uri_path("file:///home/a%20b/demo.xml"), "/home/a b/demo.xml");
    EXPECT_EQ(lsp_uri_path("file:///C:/demos/x%2Fy.xml"), "C:/demos/x/y.xml");
    EXPECT_EQ(lsp_uri_path("untitled:Untitled-1"), "");
    EXPECT_EQ(lsp_uri_path("file:///bad%zz"), "/bad%zz");
    EXPECT_EQ(lsp_path_uri("/home/a b/\xC3\xA9.xml"), "file:///home/a%20b/%C3%A9.xml");
    EXPECT_EQ(lsp_uri_path(lsp_path_uri("/x/#1?.xml")), "/x/#1?.xml");
    EXPECT_EQ(lsp_document_kind("/x/demo.xml", ""), LSP_DEMO);
    EXPECT_EQ(lsp_document_kind("/x/loading.xml", "<Demo/>"), LSP_LOADING);
    EXPECT_EQ(lsp_document_kind("/x/other.xml", "<?xml version=\"1.0\"?>\n<!-- <Notes> -->\n<Loading>"), LSP_LOADING);
    EXPECT_EQ(lsp_document_kind("", "<!DOCTYPE x><Demo title=\"t\">"), LSP_DEMO);
    EXPECT_EQ(lsp_document_kind("/x/a.xml", "<Demonstration/>"), LSP_OTHER);
    EXPECT_EQ(lsp_document_kind("/x/a.xml", "<!-- never closed <Demo>"), LSP_OTHER);
}

// The diagnostics published for `uri` among the messages.
const Json* diagnostics_of(const std::vector<Json>& messages, const std::string& uri) {
    for (const Json& m : messages)
        if (json_get_string(&m, "method") == "textDocument/publishDiagnostics" &&
            json_get_string(json_get(&m, "params"), "uri") == uri)
            return json_get(json_get(&m, "params"), "diagnostics");
    return nullptr;
}

// `changes` is inserted as raw JSON, so callers pass an already-written contentChanges array.
std::string change(const std::string& uri, int version, const std::string& changes) {
    return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
           R"(","version":)" + std::to_string(version) + R"(},"contentChanges":)" + changes + "}}";
}

bool mentions(const Json* diagnostics, const std::string& word) {
    if (!diagnostics) return false;
    for (const Json& d : diagnostics->items)
        if (json_get_string(&d, "message").find(word) != std::string::npos) return true;
    return false;
}

TEST(LspServer, DiagnosticsWaitForThePauseAfterTheLastChange) {
    TempDir dir;
    const std::string uri = "file://" + dir.file("demo.xml").string();
    Session s;
    s.initialize();
    s.open(uri, DOCUMENT);
    EXPECT_TRUE(s.take().empty());
    s.pass(0);
    std::vector<Json> first = s.take();
    const Json* clean = diagnostics_of(first, uri);
    ASSERT_NE(clean, nullptr);
    EXPECT_FALSE(mentions(clean, "Variabel"));

    // A typo typed in two keystrokes, each resetting the pause.
    s.send(change(uri, 2, R"([{"range":{"start":{"line":3,"character":9},"end":{"line":3,"character":11}},"text":"e"}])"));
    // Still 10 ms short of the delay counted from the first change, so nothing may be published
    // yet.
    s.pass(LSP_CHECK_DELAY_MS - 10);
    s.send(change(uri, 3, R"([{"range":{"start":{"line":3,"character":10},"end":{"line":3,"character":10}},"text":"l"}])"));
    s.pass(LSP_CHECK_DELAY_MS - 10);
    EXPECT_TRUE(s.take().empty());
    EXPECT_EQ(lsp_wait(s.server, s.now), 10);
    s.pass(10);
    const std::vector<Json> after = s.take();
    ASSERT_EQ(after.size(), 1u);
    // The published diagnostics carry the version of the last change, 3.
    EXPECT_EQ(json_get_int(json_get(&after[0], "params"), "version"), 3);
    const Json* typo = diagnostics_of(after, uri);
    ASSERT_TRUE(mentions(typo, "Variabel")) << json_write(*typo);
    for (const Json& d : typo->items) {
        if (json_get_string(&d, "message").find("Variabel") == std::string::npos) continue;
        std::string why;
        Json want;
        // The range covers "<Variabel" from its '<' at character 2 through character 11 (9
        // characters).
        ASSERT_TRUE(json_parse(R"({"range":{"start":{"line":3,"character":2},"end":{"line":3,"character":11}},
                                   "source":"tavtool"})", &want, nullptr));
        EXPECT_TRUE(matches(d, want, &why)) << why;
    }
    // After publishing, no check is pending, so lsp_wait has nothing to wait for.
    EXPECT_EQ(lsp_wait(s.server, s.now), -1);

    // The whole text replaced: the typo gone.
    Json whole = json_array();
    Json c = json_object();
    json_set(&c, "text", json_string(DOCUMENT));
    json_push(&whole, std::move(c));
    s.send(change(uri, 4, json_write(whole)));
    s.pass(LSP_CHECK_DELAY_MS);
    EXPECT_FALSE(mentions(diagnostics_of(s.take(), uri), "Variabel"));

    // Closing clears what was shown.
    s.send(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" + uri + "\"}}}");
    // Closing publishes an empty list, clearing what the editor showed.
    expect_messages(&s, R"([{"method":"textDocument/publishDiagnostics","params":{"diagnostics":[]}}])", "close");
}

// A root that is not a demo or loading document gets no diagnostics and a null hover. An untitled
// URI with a <Demo> root is classified by its content alone.
TEST(LspServer, DocumentsOfOtherKindsGetNothing) {
    Session s;
    s.initialize();
    s.open("file:///tmp/notes.xml", "<Notes><Variabel/></Notes>");
    s.pass(LSP_CHECK_DELAY_MS);
    EXPECT_TRUE(s.take().empty());
    EXPECT_EQ(s.ask("textDocument/hover", R"({"textDocument":{"uri":"file:///tmp/notes.xml"},"position":{"line":0,"character":9}})").type,
              JSON_NULL);
    // Any file whose root is a demo document is one.
    s.open("untitled:x", "<Demo><Data><Variabel/></Data></Demo>");
    s.pass(0);
    EXPECT_TRUE(mentions(diagnostics_of(s.take(), "untitled:x"), "Variabel"));
}

// Before the file exists on disk, the only complaint is that it is not saved in a content folder.
// After it is written and saved, the missing sky.png is reported. After a real PNG is copied in
// under that name and the file is saved again, that diagnostic goes away.
TEST(LspServer, FolderFilesAreCheckedOnDiskAndAgainOnSave) {
    TempDir dir;
    const std::string uri = "file://" + dir.file("demo.xml").string();
    const std::string text = "<Demo enable_texture_combiners=\"1\" title=\"t\"><Images>"
                             "<Bitmap filename=\"sky.png\"/></Images></Demo>";
    Session s;
    s.initialize();
    // Not saved yet: the disk is not read.
    s.open(uri, text);
    s.pass(0);
    const std::vector<Json> unsaved = s.take();
    EXPECT_TRUE(mentions(diagnostics_of(unsaved, uri), "not saved in a content folder"));
    // Written directly to disk; the server reads it only after the didSave that follows.
    std::ofstream(dir.file("demo.xml"), std::ios::binary) << text;
    s.send(R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":")" + uri + "\"}}}");
    s.pass(0);
    const std::vector<Json> saved = s.take();
    EXPECT_FALSE(mentions(diagnostics_of(saved, uri), "not saved in a content folder"));
    EXPECT_TRUE(mentions(diagnostics_of(saved, uri), "sky.png"));
    std::ifstream png(std::string(TAV_SOURCE_DIR) + "/content/flare.png", std::ios::binary);
    std::ofstream(dir.file("sky.png"), std::ios::binary) << png.rdbuf();
    s.send(R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":")" + uri + "\"}}}");
    s.pass(0);
    EXPECT_FALSE(mentions(diagnostics_of(s.take(), uri), "sky.png"));
}

// Builds hover-style params. HalfTypedTextNeverStopsTheServer and the references call below splice
// more members into the result's tail.
std::string at(const std::string& uri, int line, int character) {
    return R"({"textDocument":{"uri":")" + uri + R"("},"position":{"line":)" + std::to_string(line) +
           R"(,"character":)" + std::to_string(character) + "}}";
}

std::vector<std::string> labels(const Json& items) {
    std::vector<std::string> out;
    for (const Json& it : items.items) out.push_back(json_get_string(&it, "label"));
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(LspServer, CompletionAtTheCursor) {
    const std::string uri = "untitled:demo";
    Session s;
    s.initialize();
    s.open(uri, DOCUMENT +
                    "<!-- after -->");
    // A handle in a Genmesh parameter: the Variables by name.
    const std::vector<std::string> handles = labels(s.ask("textDocument/completion", at(uri, 4, 32)));
    EXPECT_TRUE(has(handles, "1 — speed"));
    EXPECT_TRUE(has(handles, "2 — sunset"));
    EXPECT_TRUE(has(handles, "0 — none"));
    // Elements of a section, half typed.
    s.send(change(uri, 2, R"([{"range":{"start":{"line":5,"character":0},"end":{"line":5,"character":0}},"text":"  <Li\n"}])"));
    const Json elements = s.ask("textDocument/completion", at(uri, 5, 5));
    EXPECT_TRUE(has(labels(elements), "Light"));
    EXPECT_TRUE(has(labels(elements), "Variable"));
    EXPECT_FALSE(has(labels(elements), "clip"));
    // The attributes of a Variable, needed ones first, those written left out.
    s.send(change(uri, 3, R"([{"range":{"start":{"line":5,"character":0},"end":{"line":6,"character":0}},"text":"  <Variable name=\"x\" \n"}])"));
    // The cursor is placed after the written name attribute.
    const Json attributes = s.ask("textDocument/completion", at(uri, 5, 23));
    const std::vector<std::string> names = labels(attributes);
    ASSERT_FALSE(names.empty());
    EXPECT_FALSE(has(names, "name"));
    EXPECT_EQ(json_get_string(&attributes.items[0], "detail"), "needed") << json_write(attributes.items[0]);
    // Values of a fixed set: a dynamic value's type.
    s.send(change(uri, 4, R"([{"range":{"start":{"line":5,"character":0},"end":{"line":6,"character":0}},"text":"  <Light name=\"l\"><a><v type=\"\" value=\"1\"/></a></Light>\n"}])"));
    // Character 30 lies between the empty quotes of type="".
    const std::vector<std::string> words = labels(s.ask("textDocument/completion", at(uri, 5, 30)));
    EXPECT_TRUE(has(words, "static")) << testing::PrintToString(words);
    EXPECT_TRUE(has(words, "dynamic"));
    // In a comment: nothing.
    EXPECT_TRUE(s.ask("textDocument/completion", at(uri, 8, 6)).items.empty());
    // A clip in a track: its name is free, the word the docs use is offered.
    s.send(change(uri, 5, R"([{"range":{"start":{"line":7,"character":0},"end":{"line":7,"character":0}},"text":"<Timeline><Track1><\n"}])"));
    // Character 19 is just after the '<' that follows <Track1>.
    EXPECT_TRUE(has(labels(s.ask("textDocument/completion", at(uri, 7, 19))), "clip"));
}

TEST(LspServer, HoverDefinitionReferencesHintsSymbols) {
    const std::string uri = "untitled:demo";
    Session s;
    s.initialize();
    s.open(uri, DOCUMENT);
    const Json hover = s.ask("textDocument/hover", at(uri, 4, 32));
    EXPECT_NE(json_get_string(json_get(&hover, "contents"), "value").find("Variable 2"), std::string::npos)
        << json_write(hover);
    EXPECT_NE(json_get_string(json_get(&hover, "contents"), "value").find("sunset"), std::string::npos);
    const Json element = s.ask("textDocument/hover", at(uri, 2, 5));
    EXPECT_NE(json_get_string(json_get(&element, "contents"), "value").find("**Variable**"), std::string::npos)
        << json_write(element);
    EXPECT_NE(json_get_string(json_get(&element, "contents"), "value").find("**Variable 1** — speed; 1 handle names it"),
              std::string::npos)
        << json_write(element);
    std::string why;
    Json want;
    ASSERT_TRUE(json_parse(R"({"uri":"untitled:demo","range":{"start":{"line":3,"character":2},"end":{"line":3,"character":27}}})",
                           &want, nullptr));
    EXPECT_TRUE(matches(s.ask("textDocument/definition", at(uri, 4, 32)), want, &why)) << why;
    ASSERT_TRUE(json_parse(R"([{"range":{"start":{"line":3,"character":3}}},{"range":{"start":{"line":4,"character":32}}}])",
                           &want, nullptr));
    const std::string where = at(uri, 3, 8);
    EXPECT_TRUE(matches(s.ask("textDocument/references",
                              where.substr(0, where.size() - 1) + R"(,"context":{"includeDeclaration":true}})"),
                        want, &why))
        << why;
    ASSERT_TRUE(json_parse(R"([{"label":"sunset","position":{"line":4,"character":33}},
                               {"label":"speed","position":{"line":4,"character":41}}])", &want, nullptr));
    EXPECT_TRUE(matches(s.ask("textDocument/inlayHint",
                              R"({"textDocument":{"uri":"untitled:demo"},"range":{"start":{"line":0,"character":0},"end":{"line":9,"character":0}}})"),
                        want, &why))
        << why;
    ASSERT_TRUE(json_parse(R"([{"name":"Data","kind":3,"children":[{"name":"Variable 1 — speed"},
                               {"name":"Variable 2 — sunset"},{"name":"Genmesh 1 — g"}]}])", &want, nullptr));
    EXPECT_TRUE(matches(s.ask("textDocument/documentSymbol", R"({"textDocument":{"uri":"untitled:demo"}})"), want, &why))
        << why;
}

// The code action of that title applied as a client applies a workspace edit.
std::string applied(const std::string& text, const Json& actions, const std::string& title_start) {
    for (const Json& a : actions.items) {
        if (json_get_string(&a, "title").rfind(title_start, 0) != 0) continue;
        const Json* edits = json_get(json_get(json_get(&a, "edit"), "changes"), "untitled:demo");
        if (!edits) return "(no edit: " + json_write(a) + ")";
        std::vector<size_t> starts = lsp_line_starts(text);
        // Later edits first, so that earlier ranges stay where they were.
        std::string out = text;
        // Edits are applied from last to first; this keeps earlier offsets valid only because the
        // edits are listed in document order and do not overlap.
        for (size_t k = edits->items.size(); k-- > 0;) {
            const Json& e = edits->items[k];
            const Json* r = json_get(&e, "range");
            const auto pos = [&](const char* which) {
                const Json* p = json_get(r, which);
                return lsp_offset(text, starts, {json_get_int(p, "line"), json_get_int(p, "character")});
            };
            out.replace(pos("start"), pos("end") - pos("start"), json_get_string(&e, "newText"));
        }
        return out;
    }
    return "(no action '" + title_start + "')";
}

// The cursor is inside Variable 2. Moving it up swaps the two elements and renumbers the Genmesh
// handles, so 2 becomes 1 and 1 becomes 2.
TEST(LspServer, CodeActionsRenumberAndSayWhatADeletionLeaves) {
    const std::string uri = "untitled:demo";
    Session s;
    s.initialize();
    s.open(uri, DOCUMENT);
    const Json actions = s.ask("textDocument/codeAction",
                               R"({"textDocument":{"uri":"untitled:demo"},"range":{"start":{"line":3,"character":4},"end":{"line":3,"character":4}},"context":{"diagnostics":[]}})");
    EXPECT_EQ(applied(DOCUMENT, actions, "Move Variable 2 up"),
              "<Demo enable_texture_combiners=\"1\" title=\"t\">\n"
              "<Data>\n"
              "  <Variable name=\"sunset\"/>\n"
              "  <Variable name=\"speed\"/>\n"
              "  <Genmesh name=\"g\" type=\"0\"><p>1</p><p>2</p></Genmesh>\n"
              "</Data>\n"
              "</Demo>\n");
    // Deleting Variable 2 would leave the Genmesh's first parameter naming nothing.
    bool refused = false;
    for (const Json& a : actions.items)
        if (json_get_string(&a, "title").rfind("Delete Variable 2: 1 handle name", 0) == 0) {
            refused = true;
            EXPECT_EQ(json_get(&a, "edit"), nullptr);
            EXPECT_NE(json_get_string(json_get(&a, "disabled"), "reason").find("line 5"), std::string::npos);
        }
    EXPECT_TRUE(refused) << json_write(actions);
    // Deleting anyway sets the dangling handle to 0 and leaves the handle to Variable 1 as it is.
    EXPECT_EQ(applied(DOCUMENT, actions, "Delete Variable 2 anyway"),
              "<Demo enable_texture_combiners=\"1\" title=\"t\">\n"
              "<Data>\n"
              "  <Variable name=\"speed\"/>\n"
              "  <Genmesh name=\"g\" type=\"0\"><p>0</p><p>1</p></Genmesh>\n"
              "</Data>\n"
              "</Demo>\n");
    // The new Variable takes number 2, so the old Variable 2 becomes 3, and the handle to Variable
    // 1 is unchanged.
    const std::string inserted = applied(DOCUMENT, actions, "Insert a new Variable before Variable 2");
    EXPECT_NE(inserted.find("<p>3</p><p>1</p>"), std::string::npos) << inserted;
}

TEST(LspServer, HalfTypedTextNeverStopsTheServer) {
    const std::string uri = "untitled:demo";
    Session s;
    s.initialize();
    // The text stops mid-element, leaving every tag unclosed.
    s.open(uri, "<Demo><Data><Variable name=\"a\"/><Genmesh type=\"0\"><p>1");
    const std::string methods[] = {"textDocument/completion", "textDocument/hover", "textDocument/definition",
                                   "textDocument/references", "textDocument/codeAction", "textDocument/inlayHint",
                                   "textDocument/documentSymbol"};
    for (int line = 0; line < 2; ++line)
        for (int character = 0; character < 60; character += 3)
            for (const std::string& m : methods) {
                // where.substr(12) strips the 12 characters `"position":{`, leaving
                // `"line":…,"character":…}`. That tail is reused as the range's start and end, so
                // one message suits every method.
                const std::string where = R"("position":{"line":)" + std::to_string(line) + R"(,"character":)" +
                                          std::to_string(character) + "}";
                s.send(R"({"jsonrpc":"2.0","id":1,"method":")" + m +
                       R"(","params":{"textDocument":{"uri":"untitled:demo"},)" + where +
                       R"(,"range":{"start":{)" + where.substr(12) + R"(,"end":{)" + where.substr(12) + "}}}");
                const std::vector<Json> answers = s.take();
                ASSERT_EQ(answers.size(), 1u) << m;
                EXPECT_EQ(json_get(&answers[0], "error"), nullptr) << json_write(answers[0]);
            }
    // Even after all those requests, the unfinished text still gets diagnostics published.
    s.pass(0);
    EXPECT_NE(diagnostics_of(s.take(), uri), nullptr);
}

}  // namespace
