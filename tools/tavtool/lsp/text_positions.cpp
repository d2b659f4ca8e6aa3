// Protocol positions and byte offsets (see text_positions.h).
#include "lsp/text_positions.h"

#include <algorithm>

namespace {

// The bytes of the UTF-8 sequence that begins with `lead` (1 for a byte that
// begins none: a broken sequence counts a byte at a time).
size_t sequence_bytes(unsigned char lead) {
    // Bytes below 0xC0 include the continuation bytes 0x80 to 0xBF, so a stray continuation byte
    // counts as one character on its own.
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    // Leads of 0xF8 and above begin no valid sequence and count as one byte.
    return lead < 0xF8 ? 4 : 1;
}

// The end of the line's text: before its line break.
size_t line_content_end(std::string_view text, const std::vector<size_t>& starts, size_t line) {
    size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
    // Only a line that has a following line start can end in a break; the last line runs to the
    // text's end with nothing to strip.
    if (end > starts[line] && end <= text.size() && line + 1 < starts.size()) {
        if (text[end - 1] == '\n') --end;
        // The LF goes first, then a CR before it, so a CR LF pair strips both bytes and a lone CR
        // strips one.
        if (end > starts[line] && text[end - 1] == '\r') --end;
    }
    return end;
}

}  // namespace

std::vector<size_t> lsp_line_starts(std::string_view text) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(i + 1);
        else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) starts.push_back(i + 1);
    }
    return starts;
}

size_t lsp_offset(std::string_view text, const std::vector<size_t>& starts, LspPosition position) {
    if (position.line < 0) return 0;
    if (size_t(position.line) >= starts.size()) return text.size();
    const size_t line = size_t(position.line);
    const size_t end = line_content_end(text, starts, line);
    size_t at = starts[line];
    int64_t units = 0;
    while (at < end && units < position.character) {
        // Clamping to `end` keeps a sequence cut short at the line's end from stepping past it.
        const size_t n = std::min(sequence_bytes(static_cast<unsigned char>(text[at])), end - at);
        // A four-byte sequence lies outside the BMP and takes two UTF-16 units. In "a😀b",
        // character 2 breaks at offset 1, the emoji's start, and character 3 gives offset 5.
        const int64_t width = n == 4 ? 2 : 1;
        if (units + width > position.character) break;   // inside a surrogate pair
        units += width;
        at += n;
    }
    return at;
}

LspPosition lsp_position(std::string_view text, const std::vector<size_t>& starts, size_t offset) {
    offset = std::min(offset, text.size());
    // upper_bound finds the first start past `offset`, and one less is the line holding it.
    // starts[0] is 0, so the result is never below 0, and an offset equal to a line's start falls
    // on that line.
    const size_t line = size_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    LspPosition p{int64_t(line), 0};
    for (size_t at = starts[line]; at < offset;) {
        const size_t n = sequence_bytes(static_cast<unsigned char>(text[at]));
        // An offset inside a sequence stops the count at the sequence's start.
        if (at + n > offset) break;
        p.character += n == 4 ? 2 : 1;
        at += n;
    }
    return p;
}

void lsp_apply_change(std::string* text, std::vector<size_t>* starts, bool whole, LspRange range,
                      std::string_view replacement) {
    if (whole) {
        text->assign(replacement);
    } else {
        const size_t from = lsp_offset(*text, *starts, range.start);
        // Taking the max turns an end before the start into an empty range, so the change becomes
        // an insertion at `from`.
        const size_t to = std::max(from, lsp_offset(*text, *starts, range.end));
        text->replace(from, to - from, replacement);
    }
    *starts = lsp_line_starts(*text);
}
