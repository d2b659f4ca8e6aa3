// Places in a document's text as the protocol counts them (a 0-based line
// and a column in UTF-16 code units) and as the tool counts them (byte
// offsets into the UTF-8 text), and the edits a client sends applied to the
// text. A line ends at LF, CR LF or a lone CR, as the protocol has it. Pure;
// depends on the C++ library only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LspPosition {
    int64_t line = 0;        // 0-based
    int64_t character = 0;   // UTF-16 code units from the line's start
};

struct LspRange {
    LspPosition start, end;
};

// Where each line of a text begins (byte offsets; the first is 0).
std::vector<size_t> lsp_line_starts(std::string_view text);

// The byte offset of a position: a column past the line's end is its end
// (before the line break), a line past the last is the text's end; a
// column inside a character (half of a surrogate pair) is its start.
size_t lsp_offset(std::string_view text, const std::vector<size_t>& starts, LspPosition position);
// The position of a byte offset (inside a character: its start).
LspPosition lsp_position(std::string_view text, const std::vector<size_t>& starts, size_t offset);

// One change of textDocument/didChange: a range replaced, or (whole) the
// whole text. The range is clamped as lsp_offset does; an end before its
// start is taken as the start. `starts` must be the text's and is updated.
void lsp_apply_change(std::string* text, std::vector<size_t>* starts, bool whole, LspRange range,
                      std::string_view replacement);
