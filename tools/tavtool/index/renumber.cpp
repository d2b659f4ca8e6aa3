// Renumbering a pool's records: where the element goes, which handles get
// which number, as patches against the original text. Depends on the
// document index, the loader's rows and the player's parser (to read the
// element an insertion brings).
#include "index/renumber.h"

#include <algorithm>

#include "loader/loader.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Where an element's line starts, when only blanks stand before the element on it.
bool starts_line(const std::string& text, size_t begin, size_t* line_start) {
    size_t at = begin;
    while (at > 0 && text[at - 1] != '\n') --at;
    for (size_t i = at; i < begin; ++i)
        if (!blank(text[i])) return false;
    *line_start = at;
    return true;
}

// Where the next line starts, when only blanks and comments closed on this
// line follow the element on it (the text's end for its last line).
bool ends_line(const std::string& text, size_t end, size_t* next_line) {
    size_t at = end;
    for (;;) {
        while (at < text.size() && blank(text[at])) ++at;
        if (text.compare(at, 4, "<!--") != 0) break;
        const size_t close = text.find("-->", at + 4);
        if (close == std::string::npos || text.find('\n', at) < close) return false;
        at = close + 3;
    }
    if (at < text.size() && text[at] != '\n') return false;
    *next_line = at < text.size() ? at + 1 : at;
    return true;
}

// The bytes an element takes when it goes: its whole lines when it stands
// alone on them, else the element alone.
struct Extent {
    size_t begin, end;
    bool lines;
    std::string indent;   // the blanks before it on its line (lines only)
    size_t tail;          // lines only: where the element's line ends, before its line end
};

Extent extent_of(const std::string& text, const IndexRecord& record) {
    size_t line_start = 0, next_line = 0;
    if (!starts_line(text, record.begin, &line_start) || !ends_line(text, record.end, &next_line))
        return Extent{record.begin, record.end, false, "", record.end};
    const size_t tail = next_line > 0 && text[next_line - 1] == '\n' ? next_line - 1 : next_line;
    return Extent{line_start, next_line, true, text.substr(line_start, record.begin - line_start), tail};
}

// The number a handle naming `value` gets (the pool had n records).
int64_t new_number(const RenumberRequest& r, size_t n, int64_t value, bool names_record) {
    const int64_t p = r.position, q = r.to;
    switch (r.action) {
    case RENUMBER_INSERT:
        if (names_record) return value >= p ? value + 1 : value;
        return value == int64_t(n) + 1 ? value + 1 : value;   // it names nothing, and must go on so
    case RENUMBER_DELETE:
        if (!names_record) return value;
        return value == p ? 0 : value > p ? value - 1 : value;
    case RENUMBER_MOVE:
        if (!names_record) return value;
        if (value == p) return q;
        if (p < q && value > p && value <= q) return value - 1;
        if (q < p && value >= q && value < p) return value + 1;
        return value;
    }
    return value;
}

std::string trimmed(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (blank(text[b]) || text[b] == '\n')) ++b;
    while (e > b && (blank(text[e - 1]) || text[e - 1] == '\n')) --e;
    return text.substr(b, e - b);
}

// Why `element` is not one element of the pool ("" when it is).
std::string element_problem(const std::string& element, XmlPool pool) {
    XmlNode* tree = xml_parse(element.c_str());
    const XmlNode* root = tree->first_child;
    std::string problem;
    const DocumentElementRow* row = root ? document_element_row(root->name) : nullptr;
    if (!root) problem = "the new element is empty";
    else if (root->next) problem = "the new element is more than one element";
    else if (!row || row->rules->pool != pool)
        problem = "the new element is '" + std::string(root->name ? root->name : "") + "', not a " + DOCUMENT_ELEMENTS[pool].name;
    xml_free(tree);
    return problem;
}

struct Renumbering {
    const std::string& text;
    const DocumentIndex& index;
    const RenumberRequest& request;
    RenumberResult result{};

    // The handle patches outside [skip_begin, skip_end), and those inside into `inner`.
    void handles(size_t skip_begin, size_t skip_end, std::vector<TextPatch>* inner) {
        const size_t n = index.by_pool[request.pool].size();
        for (size_t i = 0; i < index.handles.size(); ++i) {
            const IndexHandle& h = index.handles[i];
            if (h.pool != request.pool) continue;
            const int64_t to = new_number(request, n, h.value, h.record >= 0);
            if (to == h.value) continue;
            const bool inside = h.begin >= skip_begin && h.end <= skip_end;
            if (inside && !inner) continue;   // it goes with the element
            if (to == 0) result.dangling.push_back(i);
            result.changed.push_back(RenumberedHandle{i, to});
            (inside ? *inner : result.patches).push_back(TextPatch{h.begin, h.end - h.begin, std::to_string(to)});
        }
    }

    const IndexRecord& record(uint32_t position) const {
        return index.records[index.by_pool[request.pool][position - 1]];
    }

    void insert() {
        const size_t n = index.by_pool[request.pool].size();
        if (request.position < 1 || request.position > n + 1) {
            result.error = "a new " + std::string(index_pool_name(request.pool)) + " can be " +
                           std::string(index_pool_name(request.pool)) + " 1 to " + std::to_string(n + 1);
            return;
        }
        if (n >= POOL_CAPACITY) {
            result.error = "the document already holds the " + std::to_string(POOL_CAPACITY) + " " +
                           index_pool_name(request.pool) + "s a document can hold";
            return;
        }
        const std::string element = trimmed(request.element);
        result.error = element_problem(element, request.pool);
        if (!result.error.empty()) return;
        TextPatch put{};
        size_t line_start = 0, next_line = 0;
        if (request.position <= n || n == 0) {
            // Before record p's element, or the first element read.
            const size_t before = n > 0 ? record(request.position).begin : index.first_element;
            if (before == SIZE_MAX) {
                result.error = "the document has no element to put the new one before: add it by hand";
                return;
            }
            put = starts_line(text, before, &line_start)
                      ? TextPatch{line_start, 0, text.substr(line_start, before - line_start) + element + "\n"}
                      : TextPatch{before, 0, element};
        } else {
            const IndexRecord& last = record(uint32_t(n));
            if (starts_line(text, last.begin, &line_start) && ends_line(text, last.end, &next_line)) {
                const std::string lead = next_line == text.size() && (text.empty() || text.back() != '\n') ? "\n" : "";
                put = TextPatch{next_line, 0, lead + text.substr(line_start, last.begin - line_start) + element + "\n"};
            } else {
                put = TextPatch{last.end, 0, element};
            }
        }
        handles(SIZE_MAX, 0, nullptr);   // nothing goes with the new element
        result.patches.push_back(std::move(put));
    }

    void remove() {
        const size_t n = index.by_pool[request.pool].size();
        if (request.position < 1 || request.position > n) {
            result.error = "there is no " + std::string(index_pool_name(request.pool)) + " " +
                           std::to_string(request.position) + ": the document has " + std::to_string(n);
            return;
        }
        const IndexRecord& gone = record(request.position);
        const Extent cut = extent_of(text, gone);
        handles(gone.begin, gone.end, nullptr);
        result.patches.push_back(TextPatch{cut.begin, cut.end - cut.begin, ""});
    }

    void move() {
        const size_t n = index.by_pool[request.pool].size();
        const std::string name = index_pool_name(request.pool);
        if (request.position < 1 || request.position > n || request.to < 1 || request.to > n) {
            result.error = "a " + name + " can only move among " + name + " 1 to " + std::to_string(n);
            return;
        }
        if (request.position == request.to) return;
        const IndexRecord& moved = record(request.position);
        const IndexRecord& beside = record(request.to);
        const Extent cut = extent_of(text, moved);
        std::vector<TextPatch> inner;
        handles(moved.begin, moved.end, &inner);
        // The element with its handles renumbered (and, on lines of its own,
        // the comments after it on its line).
        const size_t element_end = cut.lines ? cut.tail : moved.end;
        for (TextPatch& p : inner) p.offset -= moved.begin;
        std::sort(inner.begin(), inner.end(), [](const TextPatch& a, const TextPatch& b) { return a.offset < b.offset; });
        const std::string element = text_patches_apply(text.substr(moved.begin, element_end - moved.begin), inner);
        const Extent place = extent_of(text, beside);
        TextPatch put{};
        if (request.to < request.position) {
            put = place.lines ? TextPatch{place.begin, 0, place.indent + element + "\n"} : TextPatch{beside.begin, 0, element};
        } else if (place.lines) {
            const std::string lead = place.end == text.size() && (text.empty() || text.back() != '\n') ? "\n" : "";
            put = TextPatch{place.end, 0, lead + place.indent + element + "\n"};
        } else {
            put = TextPatch{beside.end, 0, element};
        }
        result.patches.push_back(TextPatch{cut.begin, cut.end - cut.begin, ""});
        result.patches.push_back(std::move(put));
    }
};

}  // namespace

RenumberResult renumber(const std::string& text, const DocumentIndex& index, const RenumberRequest& request) {
    Renumbering r{text, index, request};
    if (request.pool >= XML_POOL_COUNT) {
        r.result.error = "no kind of record to renumber";
        return r.result;
    }
    switch (request.action) {
    case RENUMBER_INSERT: r.insert(); break;
    case RENUMBER_DELETE: r.remove(); break;
    case RENUMBER_MOVE: r.move(); break;
    }
    if (!r.result.error.empty()) return RenumberResult{r.result.error, {}, {}, {}};
    std::stable_sort(r.result.patches.begin(), r.result.patches.end(),
                     [](const TextPatch& a, const TextPatch& b) { return a.offset < b.offset; });
    if (!text_patches_fit(r.result.patches, text.size()))
        return RenumberResult{"the changes overlap (the document's elements are not where the index says)", {}, {}, {}};
    return r.result;
}
