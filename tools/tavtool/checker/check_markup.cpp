// The checker's view of the XML: the player's parser run with its trace on,
// the places of nodes, attributes and texts taken from the trace, and the
// diagnostics for the steps where the forgiving parser reads the text
// differently from how it looks: "/>" in a comment, a text or a value, ">" in
// a value, values without double quotes, white space in an attribute name or
// after "<", end tags that close another element than they name, elements or
// comments never closed, text the tree drops and entities the player does not
// decode; then the top level (no root, more than one). Which of them make a
// document malformed (the preview will not load it) is decided here too.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "checker/check_walk.h"
#include "demo/material.h"

namespace {

// The UTF-8 byte-order mark; dropped_text skips it only when it opens the document at offset 0.
constexpr const char* BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// A longer run is cut to this many characters and gets "..." added, so a 30-character run shows
// its first 24.
constexpr size_t SHOWN_TEXT = 24;          // characters of dropped text quoted in a message
// The scan in entities stops once ten characters follow the "&". So "&abcdefghij;" is still
// checked, while a name of eleven characters is passed over.
constexpr size_t ENTITY_MAX_LENGTH = 10;   // "&" and the name, before the ";"

// Locale-free, so it can take a plain char, including bytes above 127, straight from std::any_of
// over a std::string.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Elements whose text is shader source: "&lt;" and "&gt;" are decoded there.
bool is_shader_element(const XmlNode* node) {
    // Only the node's name is matched, against every child rule of MATERIAL_RULES whose element
    // rules are MATERIAL_SHADER_RULES; the parent is not looked at.
    if (!node || !node->name) return false;
    for (const XmlChildRule& child : MATERIAL_RULES.children)
        if (child.element == &MATERIAL_SHADER_RULES && std::strcmp(child.name, node->name) == 0) return true;
    return false;
}

// Per-run state for one walk over the trace, fed event by event in trace order by check_markup.
struct Markup {
    const ParsedDocument& doc;
    std::vector<CheckDiagnostic>* out;
    // Set by the first bad end tag or an open comment. It silences later end-tag and never-closed
    // reports, which would only repeat that one fault.
    bool end_tag_reported = false;
    // SIZE_MAX means no comment was cut short; otherwise it is two past the "/>" offset, the start
    // of the text range the parser drops next.
    size_t broken_comment_rest = SIZE_MAX;   // where a comment cut short by "/>" goes on as text

    // Turns a byte offset into line and column. Such reports count toward malformation unless the
    // caller passes false.
    void report(size_t offset, bool error, std::string message, bool malformed = true) {
        CheckDiagnostic d{0, 0, error, std::move(message), malformed};
        doc.lines.locate(offset, &d.line, &d.column);
        out->push_back(std::move(d));
    }
    // For places already located, such as attribute names; these reports always count as
    // malformed.
    void report_at(CheckPlace at, bool error, std::string message) {
        out->push_back(CheckDiagnostic{at.line, at.column, error, std::move(message), true});
    }

    // Text the tree drops: around child elements, or outside the top-level
    // elements. Comments and declarations in it are not text.
    void dropped_text(size_t begin, size_t end, const XmlNode* around) {
        // A dropped range starting exactly at the cut-short comment's rest would report the same
        // fault twice.
        if (begin == broken_comment_rest) return;   // already reported with its "/>"
        const std::string& text = doc.text;
        for (size_t i = begin; i < end; ++i) {
            // After i = 2, the loop's ++i resumes at byte 3, just past the mark.
            if (i == 0 && text.compare(0, 3, BYTE_ORDER_MARK) == 0) {
                i = 2;   // a byte-order mark is no text
            } else if (text.compare(i, 4, "<!--") == 0) {
                const size_t close = text.find("-->", i + 4);
                // A comment that does not close inside the range hides everything after it, so
                // nothing is reported.
                if (close == std::string::npos || close >= end) return;
                i = close + 2;
            } else if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "<?") == 0) {
                const size_t close = text.find('>', i + 2);
                if (close == std::string::npos || close >= end) return;
                i = close;
            } else if (!is_space(text[i])) {
                // The quoted text stops at the next "<" or line end, and at most one report is
                // made per dropped range because of the return below.
                size_t stop = i;
                while (stop < end && text[stop] != '<' && text[stop] != '\n') ++stop;
                std::string shown = text.substr(i, std::min(stop - i, SHOWN_TEXT));
                while (!shown.empty() && is_space(shown.back())) shown.pop_back();
                shown = "text '" + shown + (stop - i > SHOWN_TEXT ? "...'" : "'");
                // A node with a parent sits inside an element, which gives a warning only. Text
                // outside the root gives a warning that still counts as malformed.
                if (around && around->parent)
                    report(i, false, shown + " beside child elements is ignored (only an element without children has text)",
                           false);
                else
                    report(i, false, shown + " outside the root element is ignored");
                return;
            }
        }
    }

    // Entities in raw text: the player decodes none, except "&lt;" and "&gt;"
    // in shader text. Comments inside the range are not looked at.
    void entities(size_t begin, size_t end, bool shader, const std::string& where) {
        const std::string& text = doc.text;
        for (size_t i = begin; i < end; ++i) {
            if (text.compare(i, 4, "<!--") == 0) {
                // Entity-like text inside comments is never reported.
                const size_t close = text.find("-->", i + 4);
                if (close == std::string::npos || close >= end) return;
                i = close + 2;
                continue;
            }
            if (text[i] != '&') continue;
            size_t j = i + 1;
            // Name characters are letters, digits and "#", so numeric forms such as "&#60;" are
            // found too.
            while (j < end && j - i <= ENTITY_MAX_LENGTH &&
                   (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '#'))
                ++j;
            // A bare "&", or one not ended by ";" inside the range, is not an entity and gives no
            // report.
            if (j == i + 1 || j >= end || text[j] != ';') continue;
            const std::string entity = text.substr(i, j + 1 - i);
            if (shader && (entity == "&lt;" || entity == "&gt;")) continue;
            // Reported as an error but not as malformed: the document still loads, only with the
            // text left as written.
            report(i, true, "entity '" + entity + "' is not decoded" + where + ": it stays as written", false);
        }
    }

    std::string attribute_name(const XmlTraceEvent& e) const {
        // Empty when the event carries no node or a negative attribute index.
        return e.node && e.attribute >= 0 ? e.node->attributes[e.attribute].name : "";
    }

    void event(const XmlTraceEvent& e) {
        switch (e.code) {
        case XML_TRACE_ATTRIBUTE: {
            const std::string name = attribute_name(e);
            if (std::any_of(name.begin(), name.end(), is_space))
                report(e.offset, true, "attribute name '" + name + "' holds white space ('=' must follow the name directly)");
            break;
        }
        case XML_TRACE_VALUE: {
            // The value's length in the source is taken as its parsed length, as the player
            // decodes no entities.
            const char* value = e.node->attributes[e.attribute].value;
            entities(e.offset, e.offset + std::strlen(value), false, " in attribute values");
            break;
        }
        case XML_TRACE_TEXT: {
            const bool shader = is_shader_element(e.node);
            entities(e.offset, e.offset + std::strlen(e.node->text), shader,
                     shader ? " in shader text (only &lt; and &gt; are)" : "");
            break;
        }
        case XML_TRACE_END_TAG: {
            if (end_tag_reported) break;
            // The offset points at "</", so the name starts two bytes on and stops at ">" or white
            // space: "</mesh >" gives "mesh".
            size_t name_end = e.offset + 2;
            while (name_end < doc.text.size() && doc.text[name_end] != '>' && !is_space(doc.text[name_end])) ++name_end;
            const std::string end_name = doc.text.substr(e.offset + 2, name_end - (e.offset + 2));
            const XmlNode* target = e.node;
            // No node, or the parentless document node, means the end tag closed nothing.
            if (!target || !target->parent) {
                end_tag_reported = true;
                report(e.offset, true, "end tag '</" + end_name + ">' has no open element to close");
            } else if (!target->name || end_name != target->name) {
                end_tag_reported = true;
                report(e.offset, true, "end tag '</" + end_name + ">' closes " + node_shown(target) + " (line " +
                                           std::to_string(place_of_element(doc, target).line) + "): " +
                                           node_shown(target) + " is not closed");
            }
            break;
        }
        case XML_TRACE_DROPPED: dropped_text(e.offset, e.end, e.node); break;
        case XML_TRACE_UNQUOTED:
            report_at(place_of_name(doc, e.node, e.attribute), true,
                      "attribute '" + attribute_name(e) + "' has no double-quoted value: it reads as missing");
            break;
        case XML_TRACE_SLASH_IN_COMMENT:
            report(e.offset, true, "'/>' inside a comment ends the comment and closes an element");
            // The text after "/>" is what the parser then drops as a range starting here;
            // dropped_text checks for it.
            broken_comment_rest = e.offset + 2;
            break;
        case XML_TRACE_SLASH_IN_TEXT: report(e.offset, true, "'/>' in text is read as the end of an element"); break;
        case XML_TRACE_SLASH_IN_VALUE:
            report(e.offset, true, "'/>' inside the value of attribute '" + attribute_name(e) + "' ends the element");
            break;
        case XML_TRACE_GT_IN_VALUE:
            report(e.offset, true, "'>' inside the value of attribute '" + attribute_name(e) + "' ends the tag");
            break;
        case XML_TRACE_SPACE_AFTER_LT:
            report(e.offset, false, "white space after '<': the player reads the element " + node_shown(e.node) +
                                        ", but XML wants the name right after '<'");
            break;
        case XML_TRACE_OPEN_COMMENT:
            // Elements left open are inside the unclosed comment, so their never-closed reports
            // are silenced.
            end_tag_reported = true;   // what is left open is inside the comment
            report(e.offset, true, "comment never closed (no '-->'): the rest of the document is inside it");
            break;
        case XML_TRACE_UNCLOSED:
            if (!end_tag_reported) report_at(place_of_element(doc, e.node), true, "element " + node_shown(e.node) + " is never closed");
            break;
        case XML_TRACE_ELEMENT:
        // These events only feed ParsedDocument's places and give no report.
        case XML_TRACE_EMPTY_END: break;
        }
    }
};

}  // namespace

CheckLines::CheckLines(const std::string& source) : text(&source) {
    starts.push_back(0);
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i] == '\n') starts.push_back(i + 1);
}

void CheckLines::locate(size_t offset, int32_t* line, int32_t* column) const {
    const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    const size_t index = size_t(it - starts.begin()) - 1;
    *line = int32_t(index + 1);
    int32_t characters = 0;
    for (size_t i = starts[index]; i < offset && i < text->size(); ++i)
        if ((static_cast<unsigned char>((*text)[i]) & 0xC0) != 0x80) ++characters;
    *column = characters + 1;
}

ParsedDocument::ParsedDocument(const std::string& source)
    : text(source), tree(xml_parse(source.c_str(), &trace)), lines(source) {
    // Every table sized once: allocations are most of this under the sanitizers.
    places.reserve(size_t(std::count_if(trace.events.begin(), trace.events.end(),
                                        [](const XmlTraceEvent& e) { return e.code == XML_TRACE_ELEMENT; })));
    for (const XmlTraceEvent& e : trace.events) {
        switch (e.code) {
        // operator[] creates the record for nodes not seen before; text and attribute events may
        // also create it.
        case XML_TRACE_ELEMENT: places[e.node].element = e.offset; break;
        case XML_TRACE_TEXT: places[e.node].text = e.offset; break;
        case XML_TRACE_ATTRIBUTE: {
            NodePlace& p = places[e.node];
            if (p.names.empty() && e.node) {
                // Room for the larger of the parsed attribute count and this index + 1, so that
                // negative counts cannot break the reserve.
                const size_t count = std::max(size_t(std::max(e.node->attribute_count, 0)), size_t(e.attribute) + 1);
                p.names.reserve(count);
                p.values.reserve(count);
            }
            // Gaps are filled with this offset, and the value place starts at the name. A VALUE
            // event later moves it; without one, an attribute with no value points at its name.
            p.names.resize(size_t(e.attribute) + 1, e.offset);
            p.values.resize(size_t(e.attribute) + 1, e.offset);
            p.names[size_t(e.attribute)] = p.values[size_t(e.attribute)] = e.offset;
            break;
        }
        // Relies on the ATTRIBUTE event for the same index having sized values first.
        case XML_TRACE_VALUE: places[e.node].values[size_t(e.attribute)] = e.offset; break;
        // "/>" is two bytes, so the element ends just past it.
        case XML_TRACE_EMPTY_END: places[e.node].end = e.offset + 2; break;
        case XML_TRACE_END_TAG: {
            // The end tag runs to the first ">" after it, as the parser skips it.
            if (!e.node || !e.node->parent) break;
            const size_t close = source.find('>', e.offset);
            // An end tag that is never closed by ">" runs to the end of the source.
            places[e.node].end = close == std::string::npos ? source.size() : close + 1;
            break;
        }
        default: break;
        }
    }
}

ParsedDocument::~ParsedDocument() { xml_free(tree); }

namespace {

CheckPlace located(const ParsedDocument& doc, size_t offset) {
    CheckPlace at{};
    doc.lines.locate(offset, &at.line, &at.column);
    return at;
}

// Null for nodes that had no trace event.
const NodePlace* place_record(const ParsedDocument& doc, const XmlNode* node) {
    const auto it = doc.places.find(node);
    return it == doc.places.end() ? nullptr : &it->second;
}

}  // namespace

CheckPlace place_of_element(const ParsedDocument& doc, const XmlNode* node) {
    const NodePlace* p = place_record(doc, node);
    // {0, 0} when the node has no recorded place.
    return p ? located(doc, p->element) : CheckPlace{0, 0};
}

CheckPlace place_of_name(const ParsedDocument& doc, const XmlNode* node, int32_t attribute) {
    const NodePlace* p = place_record(doc, node);
    // An index that is out of range or unrecorded falls back to the element's own place.
    if (!p || attribute < 0 || size_t(attribute) >= p->names.size()) return place_of_element(doc, node);
    return located(doc, p->names[size_t(attribute)]);
}

CheckPlace place_of_value(const ParsedDocument& doc, const XmlNode* node, int32_t attribute) {
    const NodePlace* p = place_record(doc, node);
    if (!p || attribute < 0 || size_t(attribute) >= p->values.size()) return place_of_element(doc, node);
    return located(doc, p->values[size_t(attribute)]);
}

CheckPlace place_of_text(const ParsedDocument& doc, const XmlNode* node) {
    const NodePlace* p = place_record(doc, node);
    // node must not be null. A node without text, or one whose text place is still SIZE_MAX, is
    // located at its element.
    if (!node->text || !p || p->text == SIZE_MAX) return place_of_element(doc, node);
    return located(doc, p->text);
}

const char* node_name(const XmlNode* node) { return node && node->name ? node->name : ""; }

std::string node_shown(const XmlNode* node) {
    return node && node->name ? "'" + std::string(node->name) + "'" : "an element without a name";
}

void check_markup(const ParsedDocument& doc, std::vector<CheckDiagnostic>* out) {
    Markup markup{doc, out};
    for (const XmlTraceEvent& e : doc.trace.events) markup.event(e);
    // doc.tree is the document node: its first child is the root, and its siblings are further
    // top-level elements.
    const XmlNode* root = doc.tree->first_child;
    if (!root) {
        out->push_back(CheckDiagnostic{1, 1, true, "the document has no root element: nothing is loaded", true});
        return;
    }
    // Each extra top-level element gets a warning that still counts as malformed.
    for (const XmlNode* other = root->next; other; other = other->next) {
        const CheckPlace at = place_of_element(doc, other);
        out->push_back(CheckDiagnostic{at.line, at.column, false,
                                       "only the first top-level element is read: '" + std::string(node_name(other)) +
                                           "' is ignored",
                                       true});
    }
}

std::vector<CheckDiagnostic> check_document_xml(const std::string& text) {
    const ParsedDocument doc(text);
    std::vector<CheckDiagnostic> out;
    check_markup(doc, &out);
    // Sorts by line, then column. The stable sort keeps emission order for equal places, so trace
    // reports stay ahead of top-level reports.
    std::stable_sort(out.begin(), out.end(), [](const CheckDiagnostic& a, const CheckDiagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return out;
}

// Length up to the first NUL byte, since the parser reads c_str and sees nothing beyond it.
size_t check_text_end(const std::string& text) { return std::strlen(text.c_str()); }

std::optional<CheckDiagnostic> document_malformation(const std::string& text) {
    // Returns the first malformed diagnostic in sorted order, which is the earliest by place.
    for (const CheckDiagnostic& d : check_document_xml(text.substr(0, check_text_end(text))))
        if (d.malformed) return d;
    return std::nullopt;
}
