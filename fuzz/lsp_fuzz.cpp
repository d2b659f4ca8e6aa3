// `tavtool lsp`'s session fed message sequences: the input is parts split
// at byte 0x01 (which JSON never holds raw); a part that begins with "{" is
// framed as a message with its length, any other is fed as raw bytes (bad
// headers, cut bodies), and time passes after each part, past the pause
// before diagnostics and past the stall of a broken message. The session
// starts initialized with a small demo document open as "untitled:demo"
// (a URI with no folder on disk), so that requests reach the features.
// What must hold besides no crash or hang: everything the server writes is
// framed, valid JSON, each message a response with an id or a notification.
#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/framing.h"
#include "lsp/json.h"
#include "lsp/server.h"

namespace {

constexpr char PART_SEPARATOR = '\x01';
constexpr int64_t STEP_MS = LSP_STALL_MS + LSP_CHECK_DELAY_MS;

const std::string START =
    lsp_frame(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{"textDocument":)"
              R"({"completion":{"completionItem":{"snippetSupport":true}}}}}})") +
    lsp_frame(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"untitled:demo",)"
              R"("languageId":"xml","version":1,"text":"<Demo enable_texture_combiners=\"1\" title=\"t\">\n<Data>\n)"
              R"(  <Variable name=\"a\"/>\n  <Variable name=\"b\"/>\n  <Genmesh name=\"g\" type=\"0\"><p>2</p>)"
              R"(<p>1</p></Genmesh>\n</Data>\n</Demo>\n"}}})");

void check_output(LspServer* server) {
    LspFraming framing;
    lsp_framing_feed(&framing, server->out);
    server->out.clear();
    std::string body, error;
    LspFrame frame;
    while ((frame = lsp_framing_next(&framing, &body, &error)) == LSP_FRAME_MESSAGE) {
        Json m;
        if (!json_parse(body, &m, &error)) __builtin_trap();
        if (!json_get(&m, "id") && !json_get(&m, "method")) __builtin_trap();
    }
    if (frame != LSP_FRAME_NEED_MORE || !framing.pending.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LspServer server;
    int64_t now = 0;
    lsp_receive(&server, START, now);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at <= input.size() && !server.ended) {
        size_t end = input.find(PART_SEPARATOR, at);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view part = input.substr(at, end - at);
        if (!part.empty() && part[0] == '{') lsp_receive(&server, lsp_frame(part), now);
        else lsp_receive(&server, part, now);
        now += STEP_MS;
        lsp_time_passes(&server, now);
        check_output(&server);
        at = end + 1;
    }
    return 0;
}
