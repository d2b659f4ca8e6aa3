// Message framing (see framing.h).
#include "lsp/framing.h"

#include <algorithm>
#include <cctype>

namespace {

// The field's name in lower case. Every comparison against it goes through equal_ignoring_case, so
// "Content-Length:" and "CONTENT-LENGTH:" match alike. Its 15 bytes also bound how much of a
// partially arrived name resynchronise keeps.
constexpr std::string_view LENGTH_FIELD = "content-length:";
constexpr std::string_view HEADER_END = "\r\n\r\n";

// Byte-wise ASCII case folding, and strings of different lengths never match. Each byte is cast to
// unsigned char before tolower, because tolower is undefined for negative values other than EOF.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Where a "Content-Length:" begins at or after `from`, or npos.
size_t find_length_field(std::string_view text, size_t from) {
    // The bound i + size <= text.size() keeps every compared slice whole, so a text shorter than
    // the name yields npos.
    for (size_t i = from; i + LENGTH_FIELD.size() <= text.size(); ++i)
        if (equal_ignoring_case(text.substr(i, LENGTH_FIELD.size()), LENGTH_FIELD)) return i;
    return std::string_view::npos;
}

// Drops the pending bytes up to the next header after the first byte; when
// none has arrived, keeps only a tail that could be the start of one.
void resynchronise(LspFraming* framing) {
    // The search starts at 1, not 0. A broken header that itself begins with the field's name is
    // therefore not found again, and each call drops at least some bytes.
    const size_t next = find_length_field(framing->pending, 1);
    if (next != std::string_view::npos) {
        framing->pending.erase(0, next);
        return;
    }
    // The longest tail that begins the field's name; at least one byte goes.
    const std::string_view p = framing->pending;
    // Example: pending "xxcontent-le" (12 bytes). keep starts at min(14, 11) = 11 and falls until
    // the 10-byte tail "content-le" matches the name's start, so only "xx" is erased. The cap at
    // size - 1 makes at least one byte go.
    size_t keep = std::min(LENGTH_FIELD.size() - 1, p.size() - 1);
    while (keep > 0 && !equal_ignoring_case(p.substr(p.size() - keep), LENGTH_FIELD.substr(0, keep))) --keep;
    framing->pending.erase(0, p.size() - keep);
}

// The body's length the header gives; false with a message when it gives none.
bool header_length(std::string_view header, size_t* length, std::string* error) {
    // found stays true across lines, so when several Content-Length lines appear, the last one's
    // value is the one returned.
    bool found = false;
    size_t line_start = 0;
    while (line_start < header.size()) {
        size_t line_end = header.find("\r\n", line_start);
        if (line_end == std::string_view::npos) line_end = header.size();
        const std::string_view line = header.substr(line_start, line_end - line_start);
        // The +2 steps over the CR LF. On the last line, line_end is header.size(), so line_start
        // passes the end and the loop stops.
        line_start = line_end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            *error = "a header line without ':'";
            return false;
        }
        // The name is compared through its colon, so other fields are skipped unread, and so is
        // "Content-Length :" with a space before the colon. Only a line with no colon at all is an
        // error.
        if (!equal_ignoring_case(line.substr(0, colon + 1), LENGTH_FIELD)) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        // At most 12 digits, which a 64-bit size_t holds without overflow in the loop below. The
        // LSP_BODY_MAX_BYTES check then refuses anything above 64 MiB.
        if (value.empty() || value.size() > 12) {
            *error = "Content-Length is not a number";
            return false;
        }
        size_t n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') {
                *error = "Content-Length is not a number";
                return false;
            }
            n = n * 10 + size_t(c - '0');
        }
        if (n > LSP_BODY_MAX_BYTES) {
            *error = "Content-Length " + std::to_string(n) + " is more than a message may hold";
            return false;
        }
        *length = n;
        found = true;
    }
    if (!found) *error = "a header without Content-Length";
    return found;
}

}  // namespace

// Only appends. Nothing is parsed until lsp_framing_next.
void lsp_framing_feed(LspFraming* framing, std::string_view bytes) { framing->pending.append(bytes); }

// The header is parsed afresh on each call. While the body is incomplete, pending keeps the
// header, so the next call after more bytes are fed sees it again.
LspFrame lsp_framing_next(LspFraming* framing, std::string* body, std::string* error) {
    std::string& p = framing->pending;
    // Blank lines between messages are harmless.
    size_t skip = 0;
    while (skip < p.size() && (p[skip] == '\r' || p[skip] == '\n')) ++skip;
    p.erase(0, skip);
    if (p.empty()) return LSP_FRAME_NEED_MORE;
    // The header ends at the first CR LF CR LF. Leading CR and LF bytes were already stripped, so
    // a stray blank line cannot be taken for an empty header.
    const size_t end = p.find(HEADER_END);
    if (end == std::string::npos) {
        if (p.size() <= LSP_HEADER_MAX_BYTES) {
            // A header begins with its field's name: anything else is noise already.
            const size_t field = find_length_field(p, 0);
            // Waiting goes on while the bytes are too short to hold the name, or the name appears
            // somewhere, or no colon has arrived yet. Example: "{junk:" with no name is reported
            // broken at once.
            const bool could_be_header = p.size() < LENGTH_FIELD.size() ||
                                         field != std::string::npos || p.find(':') == std::string::npos;
            if (could_be_header) return LSP_FRAME_NEED_MORE;
        }
        *error = "a header that does not end (no empty line after it)";
        resynchronise(framing);
        return LSP_FRAME_BROKEN;
    }
    size_t length = 0;
    // end is the header's length, so the limit also applies to a header whose terminator did
    // arrive.
    if (end > LSP_HEADER_MAX_BYTES) {
        *error = "a header longer than " + std::to_string(LSP_HEADER_MAX_BYTES) + " bytes";
        resynchronise(framing);
        return LSP_FRAME_BROKEN;
    }
    if (!header_length(std::string_view(p).substr(0, end), &length, error)) {
        resynchronise(framing);
        return LSP_FRAME_BROKEN;
    }
    const size_t body_start = end + HEADER_END.size();
    // Example: "Content-Length: 5\r\n\r\n" gives end 17 and body_start 21. With 24 bytes pending,
    // only 3 body bytes are present; 3 < 5, so the call waits.
    if (p.size() - body_start < length) return LSP_FRAME_NEED_MORE;
    body->assign(p, body_start, length);
    p.erase(0, body_start + length);
    return LSP_FRAME_MESSAGE;
}

// Without a header end, whatever is pending is discarded. Otherwise the next field name is
// searched from the header's end, inside the body still being waited for. The body is judged short
// only once that later header is itself complete; the bytes before it are then erased, so
// lsp_framing_next reads it next.
LspFrame lsp_framing_stalled(LspFraming* framing, std::string* error) {
    const std::string& p = framing->pending;
    const size_t end = p.find(HEADER_END);
    if (end == std::string::npos) {
        if (p.empty()) return LSP_FRAME_NEED_MORE;
        // Bytes that never became a header: given up.
        *error = "input that is not a message header";
        framing->pending.clear();
        return LSP_FRAME_BROKEN;
    }
    const size_t next = find_length_field(p, end);
    if (next == std::string::npos || p.find(HEADER_END, next) == std::string::npos) return LSP_FRAME_NEED_MORE;
    *error = "a message shorter than its Content-Length (the next header came inside it)";
    framing->pending.erase(0, next);
    return LSP_FRAME_BROKEN;
}

// The length counts the body's bytes, not characters, which is what header_length reads back.
std::string lsp_frame(std::string_view body) {
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}
