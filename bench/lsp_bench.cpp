// The language server on the sample's demo document, each as a ratio to a
// parse of the same text as the player parses it (x_parse, sampled
// alternately in the same run): one keystroke and its full re-check (the
// edit applied, the checker run on the whole text against the content
// folder, the diagnostics written as the protocol's JSON), and a completion
// of a handle right after a keystroke (the document index made again, the
// records listed with their names). The aim for the keystroke: under 10 ms.
// Depends on: tools/tavtool/lsp (server), bench_sample.h (content/demo.xml).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "bench_sample.h"
#include "lsp/framing.h"
#include "lsp/json.h"
#include "lsp/server.h"

namespace {

const std::string URI = "file://" + std::string(TAV_SOURCE_DIR) + "/content/demo.xml";

void send(LspServer* server, const Json& message, int64_t now) {
    lsp_receive(server, lsp_frame(json_write(message)), now);
}

Json notification(const char* method, Json params) {
    Json m = json_object();
    json_set(&m, "jsonrpc", json_string("2.0"));
    json_set(&m, "method", json_string(method));
    json_set(&m, "params", std::move(params));
    return m;
}

Json position(int64_t line, int64_t character) {
    Json p = json_object();
    json_set(&p, "line", json_number(double(line)));
    json_set(&p, "character", json_number(double(character)));
    return p;
}

// A session with the sample open and checked once (its folder packed).
struct Session {
    LspServer server;
    int64_t now = 0;
    int64_t version = 1;
    bool typed = false;
    Session() {
        lsp_receive(&server, lsp_frame(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"), now);
        Json item = json_object();
        json_set(&item, "uri", json_string(URI));
        json_set(&item, "version", json_number(1));
        json_set(&item, "text", json_string(sample_document()));
        Json params = json_object();
        json_set(&params, "textDocument", std::move(item));
        send(&server, notification("textDocument/didOpen", std::move(params)), now);
        lsp_time_passes(&server, now);
        server.out.clear();
    }
    // One character typed in a comment on line 2, or taken out again.
    void keystroke() {
        Json range = json_object();
        json_set(&range, "start", position(1, 4));
        json_set(&range, "end", position(1, typed ? 5 : 4));
        Json change = json_object();
        json_set(&change, "range", std::move(range));
        json_set(&change, "text", json_string(typed ? "" : "x"));
        typed = !typed;
        Json changes = json_array();
        json_push(&changes, std::move(change));
        Json id = json_object();
        json_set(&id, "uri", json_string(URI));
        json_set(&id, "version", json_number(double(++version)));
        Json params = json_object();
        json_set(&params, "textDocument", std::move(id));
        json_set(&params, "contentChanges", std::move(changes));
        send(&server, notification("textDocument/didChange", std::move(params)), now);
    }
    void recheck() {
        keystroke();
        now += LSP_CHECK_DELAY_MS;
        lsp_time_passes(&server, now);
        benchmark::DoNotOptimize(server.out.data());
        server.out.clear();
    }
    // The first clip's clearcolor handle: the Lights by name.
    void complete(const Json& request) {
        keystroke();
        lsp_receive(&server, lsp_frame(json_write(request)), now);
        benchmark::DoNotOptimize(server.out.data());
        server.out.clear();
    }
};

Json completion_request() {
    const std::string& text = sample_document();
    const size_t at = text.find("clearcolor=\"") + 12;
    int64_t line = 0;
    size_t line_start = 0;
    for (size_t i = 0; i < at; ++i)
        if (text[i] == '\n') ++line, line_start = i + 1;
    Json id = json_object();
    json_set(&id, "uri", json_string(URI));
    Json params = json_object();
    json_set(&params, "textDocument", std::move(id));
    json_set(&params, "position", position(line, int64_t(at - line_start)));
    Json m = json_object();
    json_set(&m, "jsonrpc", json_string("2.0"));
    json_set(&m, "id", json_number(1));
    json_set(&m, "method", json_string("textDocument/completion"));
    json_set(&m, "params", std::move(params));
    return m;
}

void BM_LspKeystrokeRecheckSample(benchmark::State& state) {
    Session session;
    for (auto _ : state) session.recheck();
    report_against_parse(state, "recheck", [&] { return sample_us([&] { session.recheck(); }); });
}
BENCHMARK(BM_LspKeystrokeRecheckSample);

void BM_LspCompletionSample(benchmark::State& state) {
    Session session;
    const Json request = completion_request();
    for (auto _ : state) session.complete(request);
    report_against_parse(state, "completion", [&] { return sample_us([&] { session.complete(request); }); });
}
BENCHMARK(BM_LspCompletionSample);

}  // namespace
