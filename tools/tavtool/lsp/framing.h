// The protocol's framing: each message is a header ("Content-Length: N",
// other fields ignored, each line ending in CR LF, an empty line after them)
// and N bytes of JSON. Bytes are fed as they arrive; whole messages come out.
// A header that cannot be read is reported and skipped up to the next
// "Content-Length:", so one broken message never stops the ones after it.
// Pure; depends on the C++ library only.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Limits beyond which a header or a body is taken as broken rather than waited for.
constexpr size_t LSP_HEADER_MAX_BYTES = 4096;
constexpr size_t LSP_BODY_MAX_BYTES = size_t(64) << 20;

struct LspFraming {
    std::string pending;   // bytes received and not yet taken
};

enum LspFrame : uint8_t {
    LSP_FRAME_NEED_MORE = 0,   // no whole message yet
    LSP_FRAME_MESSAGE,         // `body` holds one
    LSP_FRAME_BROKEN,          // `error` says what was skipped
};

void lsp_framing_feed(LspFraming* framing, std::string_view bytes);
// The next message or problem; call until it says LSP_FRAME_NEED_MORE.
LspFrame lsp_framing_next(LspFraming* framing, std::string* body, std::string* error);
// Called when input has stalled: a body still waited for while another
// header has arrived inside it means its length was wrong; the bytes before
// that header are given up (LSP_FRAME_BROKEN). Else LSP_FRAME_NEED_MORE.
LspFrame lsp_framing_stalled(LspFraming* framing, std::string* error);
// The header that frames `body`, and the body.
std::string lsp_frame(std::string_view body);
