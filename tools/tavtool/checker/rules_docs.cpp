// Writes the document rules out: the reference page, the editor schema and
// the fuzzing dictionary, each walking the loader's rows and the element
// rules they reach. XML Schema 1.0 cannot give a type to an element whose
// name is free, so the schema checks named elements fully and skips the
// children whose names the player does not look at; of the sections, whose
// names are free too, those the docs and the sample use are declared to hold
// the player's elements and the others are left open.
#include "checker/rules_docs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "demo/timeline.h"
#include "loader/loader.h"
#include "storage/pool.h"
#include "storage/xml_rules.h"

namespace {

// ---- the rules reached ---------------------------------------------------

bool top_level(const XmlElementRule* rule) {
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS)
        if (row.rules == rule) return true;
    return false;
}

const DocumentElementRow* row_of(const XmlElementRule* rule) {
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS)
        if (row.rules == rule) return &row;
    return nullptr;
}

// Every rule below the elements, in the order they are first reached (the
// rules of the positions a rule's children read otherwise, such as the
// field of view a clip reads, right after the rule's own).
std::vector<const XmlElementRule*> parts() {
    std::vector<const XmlElementRule*> found;
    std::vector<const XmlElementRule*> queue;
    auto reach = [&](const XmlElementRule* rule) {
        if (top_level(rule) || std::find(queue.begin(), queue.end(), rule) != queue.end()) return;
        queue.push_back(rule);
        found.push_back(rule);
    };
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) queue.push_back(row.rules);
    for (size_t i = 0; i < queue.size(); ++i) {
        for (const XmlChildRule& child : queue[i]->children) {
            const size_t before = queue.size();
            reach(child.element);
            if (queue.size() == before) continue;
            for (const XmlChildRule& grandchild : child.element->children)
                for (const XmlChildAt& at : grandchild.at) reach(at.element);
        }
    }
    return found;
}

// A heading's anchor as Markdown renderers make it.
std::string anchor(const std::string& heading) {
    std::string out;
    for (char c : heading) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') out += char(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ') out += '-';
    }
    return out;
}

std::string heading_of(const XmlElementRule* rule) {
    if (const DocumentElementRow* row = row_of(rule)) return row->name;
    return rule->label;
}

std::string link(const XmlElementRule* rule) {
    return "[" + heading_of(rule) + "](#" + anchor(heading_of(rule)) + ")";
}

std::string sentence(const char* text) {
    std::string out = text ? text : "";
    if (!out.empty()) out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ".";
}

// ---- Markdown ------------------------------------------------------------

std::string attribute_name_md(const XmlValueRule& r) {
    if (!r.numbered) return std::string("`") + r.name + "`";
    return std::string("`") + r.name + "1` .. `" + r.name + std::to_string(r.numbered) + "`";
}

const char* value_word(XmlValueKind kind) {
    return kind == XML_VALUE_INT ? "whole number" : kind == XML_VALUE_REAL ? "number" : "text";
}

// What a value is in one case: "[Model](#model) handle", "not used", "as it is".
std::string case_md(const XmlCase& c, const XmlValueRule& r) {
    if (c.unused) return "not used";
    if (c.handle != XML_POOL_NONE) return link(DOCUMENT_ELEMENTS[c.handle].rules) + " handle";
    if (c.kind != XML_VALUE_NONE && c.kind != r.kind) return value_word(c.kind);
    return "as it is";
}

// The deciding values of a case: "0", "1 .. 2", "`dynamic`".
std::string case_values_md(const XmlCase& c) {
    if (c.word) return std::string("`") + c.word + "`";
    return c.low == c.high ? std::to_string(c.low) : std::to_string(c.low) + " .. " + std::to_string(c.high);
}

std::string cases_md(const XmlCases& cases, const XmlValueRule& r, const XmlElementRule& owner) {
    std::string out;
    for (const XmlCase& c : cases.cases)
        out += case_md(c, r) + " when " + owner.attributes[cases.by].name + " is " + case_values_md(c) + "; ";
    return out + "otherwise " + case_md(cases.otherwise, r);
}

std::string kind_md(const XmlValueRule& r, const XmlElementRule& owner) {
    std::string out;
    if (r.handle != XML_POOL_NONE && !r.cases) {
        out = link(DOCUMENT_ELEMENTS[r.handle].rules) + " handle";
        if (r.early) out += ", defined before this element";
    } else {
        out = value_word(r.kind);
    }
    if (r.range) out += ", " + std::to_string(r.range->low) + " .. " + std::to_string(r.range->high);
    if (r.bits) out += ", its low " + std::to_string(r.bits) + " bits kept";
    if (r.size) out += ", its first " + std::to_string(r.size) + " bytes kept";
    if (r.words) {
        out += ", one of";
        for (size_t i = 0; i < r.words->words.size(); ++i) out += std::string(i ? ", `" : " `") + r.words->words[i] + "`";
    }
    if (r.entry == XML_ENTRY_IMAGE) out += ", an image entry of the package";
    if (r.entry == XML_ENTRY_MODEL) out += ", a model entry of the package";
    if (r.cases) out += ": " + cases_md(*r.cases, r, owner);
    return out;
}

const char* need_md(XmlNeed need) { return need == XML_NEEDED ? "yes" : need == XML_NEEDED_WHEN ? "sometimes" : "no"; }

std::string absent_md(const XmlValueRule& r) {
    if (r.absent) return std::string("`") + r.absent + "`";
    return r.kind == XML_VALUE_TEXT ? "empty" : "0";
}

std::string count_md_alone(const XmlChildRule& r) {
    std::string out;
    if (r.max == XML_UNLIMITED) out = r.min ? "at least " + std::to_string(r.min) : "any number";
    else if (r.min == r.max) out = "exactly " + std::to_string(r.max);
    else if (r.max == 1) out = "0 or 1";
    else out = "up to " + std::to_string(r.max);
    if (r.take == XML_TAKE_UP_TO_MAX || r.max == XML_UNLIMITED) return out;
    if (r.extra == XML_EXTRA_UNREAD || r.extra == XML_EXTRA_UNREAD_STOP) return out + "; more are not read";
    return out + "; more are " + (r.fate ? r.fate : "ignored");
}

std::string count_md(const XmlChildRule& r, const XmlElementRule& owner) {
    std::string out = count_md_alone(r);
    for (const XmlCase& c : r.when ? r.when->cases : std::span<const XmlCase>())
        if (c.unused) out += "; none when " + std::string(owner.attributes[r.when->by].name) + " is " + case_values_md(c);
    return out;
}

void element_md(std::string* out, const XmlElementRule* rule) {
    const DocumentElementRow* row = row_of(rule);
    *out += "### " + heading_of(rule) + "\n\n";
    if (row && row->numbered)
        *out += "Written `" + std::string(row->name) + "1` to `" + row->name + std::to_string(row->numbered) + "`. ";
    else if (!row && !rule->name)
        *out += "Any element name. ";
    else if (!row)
        *out += "Written `" + std::string(rule->name) + "`. ";
    *out += sentence(rule->summary);
    if (row && !row->numbered) *out += " At most " + std::to_string(POOL_CAPACITY) + " in a document.";
    *out += "\n\n";
    if (!rule->attributes.empty()) {
        *out += "| attribute | kind | needed | missing reads as | meaning |\n|---|---|---|---|---|\n";
        for (const XmlValueRule& r : rule->attributes)
            *out += "| " + attribute_name_md(r) + " | " + kind_md(r, *rule) + " | " + need_md(r.need) + " | " + absent_md(r) +
                    " | " + (r.meaning ? r.meaning : "") + " |\n";
        *out += "\n";
    }
    if (rule->text.kind != XML_VALUE_NONE)
        *out += "Its text: " + kind_md(rule->text, *rule) + " (missing: " + absent_md(rule->text) + "); " +
                (rule->text.meaning ? rule->text.meaning : "") + ".\n\n";
    if (!rule->children.empty()) {
        *out += rule->order == XML_CHILDREN_BY_NAME ? "Children, each by its name, in any order (a later one wins; "
                                                      "other names are not read):\n\n"
                                                    : "Children, in order:\n\n";
        *out += "| children | how many | each | meaning |\n|---|---|---|---|\n";
        for (const XmlChildRule& c : rule->children) {
            std::string meaning = c.meaning ? c.meaning : "";
            if (!c.positions.empty()) {
                meaning += " (the sample names them";
                for (size_t i = 0; i < c.positions.size(); ++i) meaning += std::string(i ? ", `" : " `") + c.positions[i] + "`";
                meaning += ")";
            }
            for (const XmlChildAt& at : c.at) meaning += "; child " + std::to_string(at.position + 1) + " is a " + link(at.element);
            *out += "| " + (c.name ? "`" + std::string(c.name) + "`" : std::string("any name")) + " | " + count_md(c, *rule) +
                    " | " + link(c.element) + " | " + meaning + " |\n";
        }
        *out += "\n";
    } else if (rule->text.kind == XML_VALUE_NONE) {
        *out += "Its children are not read.\n\n";
    }
}

// ---- XML Schema ------------------------------------------------------------

std::string escaped(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p; break;
        }
    }
    return out;
}

std::string type_name(const XmlElementRule* rule) {
    std::string name = heading_of(rule);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string documentation(const char* text, const std::string& indent) {
    if (!text) return "";
    return indent + "<xs:annotation><xs:documentation>" + escaped(text) + "</xs:documentation></xs:annotation>\n";
}

const char* simple_type(XmlValueKind kind) {
    return kind == XML_VALUE_INT ? "xs:int" : kind == XML_VALUE_REAL ? "xs:double" : "xs:string";
}

void attribute_xsd(std::string* out, const XmlValueRule& r, const std::string& name) {
    const std::string use = r.need == XML_NEEDED ? " use=\"required\"" : "";
    const bool restricted = (r.range && r.kind == XML_VALUE_INT) || (r.words && r.kind == XML_VALUE_TEXT);
    *out += "    <xs:attribute name=\"" + name + "\"" + (restricted ? "" : std::string(" type=\"") + simple_type(r.kind) + "\"") +
            use + ">\n";
    *out += documentation(r.meaning, "      ");
    if (restricted) {
        *out += "      <xs:simpleType><xs:restriction base=\"" + std::string(simple_type(r.kind)) + "\">";
        if (r.range && r.kind == XML_VALUE_INT)
            *out += "<xs:minInclusive value=\"" + std::to_string(r.range->low) + "\"/><xs:maxInclusive value=\"" +
                    std::to_string(r.range->high) + "\"/>";
        else
            for (const char* w : r.words->words) *out += "<xs:enumeration value=\"" + escaped(w) + "\"/>";
        *out += "</xs:restriction></xs:simpleType>\n";
    }
    *out += "    </xs:attribute>\n";
}

std::string occurs(uint32_t min, uint64_t max) {
    return " minOccurs=\"" + std::to_string(min) + "\" maxOccurs=\"" +
           (max >= XML_UNLIMITED ? std::string("unbounded") : std::to_string(max)) + "\"";
}

// The children in a content model XML Schema 1.0 accepts: named rules in
// sequence; with free names only one wildcard can stand for all of them
// (two would make the model ambiguous).
void children_xsd(std::string* out, const XmlElementRule* rule) {
    const auto& children = rule->children;
    if (rule->order == XML_CHILDREN_BY_NAME) {
        *out += "    <xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">\n";
        for (const XmlChildRule& c : children)
            *out += "      <xs:element name=\"" + std::string(c.name) + "\" type=\"" + type_name(c.element) + "\"/>\n";
        *out += "    </xs:choice>\n";
        return;
    }
    const bool free_names = std::any_of(children.begin(), children.end(), [](const XmlChildRule& c) { return !c.name; });
    if (free_names && children.size() > 1) {
        uint32_t min = 0;
        uint64_t max = 0;
        for (const XmlChildRule& c : children) {
            min += c.min;
            max += c.max;
        }
        *out += "    <xs:sequence><xs:any processContents=\"skip\"" + occurs(min, max) + "/></xs:sequence>\n";
        return;
    }
    *out += "    <xs:sequence>\n";
    for (const XmlChildRule& c : children) {
        if (c.name)
            *out += "      <xs:element name=\"" + std::string(c.name) + "\" type=\"" + type_name(c.element) + "\"" +
                    occurs(c.min, c.max) + "/>\n";
        else
            *out += "      <xs:any processContents=\"skip\"" + occurs(c.min, c.max) + "/>\n";
    }
    *out += "    </xs:sequence>\n";
}

void complex_type_xsd(std::string* out, const XmlElementRule* rule) {
    *out += "  <xs:complexType name=\"" + type_name(rule) + "\">\n";
    *out += documentation(rule->summary, "    ");
    const bool text = rule->text.kind != XML_VALUE_NONE && rule->children.empty();
    if (text) *out += "    <xs:simpleContent><xs:extension base=\"" + std::string(simple_type(rule->text.kind)) + "\">\n";
    else if (!rule->children.empty()) children_xsd(out, rule);
    for (const XmlValueRule& r : rule->attributes) {
        if (!r.numbered) attribute_xsd(out, r, r.name);
        for (uint32_t n = 1; n <= r.numbered; ++n) attribute_xsd(out, r, r.name + std::to_string(n));
    }
    if (text) *out += "    </xs:extension></xs:simpleContent>\n";
    *out += "  </xs:complexType>\n";
}

// The names a row's elements are written with: "Layer", or "Track1" .. "Track24".
std::vector<std::string> row_names(const DocumentElementRow& row) {
    if (!row.numbered) return {row.name};
    std::vector<std::string> names;
    for (uint32_t n = 1; n <= row.numbered; ++n) names.push_back(row.name + std::to_string(n));
    return names;
}

// A section the docs use: its children must be the player's elements (or
// the one element rule it holds, such as the timeline's tracks).
void section_xsd(std::string* out, const DocumentSectionName& section) {
    const std::string summary = section.holds ? std::string("a section whose children are ") + section.holds->label + "s"
                                              : SECTION_RULES.summary;
    *out += "  <xs:element name=\"" + std::string(section.name) + "\">\n    <xs:complexType>\n";
    *out += documentation(summary.c_str(), "      ");
    *out += "      <xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">\n";
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) {
        if (section.holds && row.rules != section.holds) continue;
        for (const std::string& name : row_names(row)) *out += "        <xs:element ref=\"" + name + "\"/>\n";
    }
    *out += "      </xs:choice>\n    </xs:complexType>\n  </xs:element>\n";
}

void add_word(std::set<std::string>* seen, std::string* out, const std::string& token) {
    if (!seen->insert(token).second) return;
    *out += '"';
    for (char c : token) {
        if (c == '"' || c == '\\') *out += '\\';
        *out += c;
    }
    *out += "\"\n";
}

void rule_words(std::set<std::string>* seen, std::string* out, const XmlElementRule* rule) {
    for (const XmlValueRule& r : rule->attributes) {
        add_word(seen, out, " " + std::string(r.name) + (r.numbered ? "1" : "") + "=\"");
        if (r.words)
            for (const char* w : r.words->words) add_word(seen, out, "\"" + std::string(w) + "\"");
    }
    for (const XmlChildRule& c : rule->children) {
        if (!c.name) continue;
        add_word(seen, out, "<" + std::string(c.name));
        add_word(seen, out, "</" + std::string(c.name) + ">");
    }
}

}  // namespace

std::string rules_reference_markdown() {
    std::string out =
        "# Document reference\n\n"
        "<!-- Written by `tavtool check --rules md` (scripts/make-reference) from the rules the player's\n"
        "     element handlers and loader state as data; the test command checks it is up to date. -->\n\n"
        "Everything the player reads of a demo document, element by element, as its handlers state it.\n"
        "`docs/authoring.md` shows how to write a demo; `tavtool check` reports what does not follow\n"
        "these rules, and `docs/demo.xsd` lets an XML editor check and complete a document.\n\n"
        "- **Kinds.** A whole number is read like C's `strtol`, a number like `strtod` (leading blanks\n"
        "  and a sign are fine, text after the digits is ignored, no digits reads 0); text as written,\n"
        "  no entity decoded (shader text decodes `&lt;` and `&gt;`).\n"
        "- **Needed.** *yes*: read every time, so write it; *no*: optional; *sometimes*: read only for\n"
        "  some values of another attribute (the meaning says which). A missing one reads as shown.\n"
        "- **Handles** name a record by its 1-based position among the elements of that kind in\n"
        "  document order; 0 names none. *Defined before this element*: the element reads the record\n"
        "  while it loads, so the record's element must come first.\n"
        "- **Children** are read in order: each row takes the children that follow, as many as it says,\n"
        "  then the next row takes over. *Any name*: the element's name is not looked at.\n\n"
        "## The document\n\n";
    out += "The root element may have any name (editors are offered";
    for (size_t i = 0; i < std::size(DOCUMENT_ROOT_NAMES); ++i)
        out += std::string(i ? " and `" : " `") + DOCUMENT_ROOT_NAMES[i] + "`";
    out += ").\n\n| attribute | kind | needed | missing reads as | meaning |\n|---|---|---|---|---|\n";
    for (const XmlValueRule& r : DOCUMENT_ATTRIBUTES)
        out += "| " + attribute_name_md(r) + " | " + kind_md(r, DOCUMENT_RULES) + " | " + need_md(r.need) + " | " + absent_md(r) + " | " +
               r.meaning + " |\n";
    out += "\nIts children are sections, with any names; the elements in every section load one per step, in\n"
           "document order (only the first top-level element is read). Whenever the loader moves on to the\n"
           "next section (never at the first), it looks for these sections, in this order, and passes over\n"
           "them:\n\n";
    for (const DocumentSectionRow& row : DOCUMENT_SECTIONS) element_md(&out, row.rules);
    out += "## Elements\n\nThe elements a section holds; any other name is skipped.\n\n| element | what it is |\n|---|---|\n";
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS)
        out += "| " + link(row.rules) + " | " + row.rules->summary + " |\n";
    out += "\n";
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) element_md(&out, row.rules);
    out += "## Parts\n\nWhat the elements' children hold.\n\n";
    for (const XmlElementRule* rule : parts()) element_md(&out, rule);
    while (out.size() > 1 && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}

std::string rules_schema_xsd() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- The demo documents for XML editors (XML Schema 1.0). Written by tavtool check (its rules\n"
        "     option, scripts/make-reference) from the rules the player's element handlers and loader state as\n"
        "     data; docs/reference.md says the same in words. The sections the docs and the sample use hold\n"
        "     the player's elements (the timeline its tracks); other sections and the children whose names\n"
        "     the player does not look at can have any name, so their contents are not checked here beyond\n"
        "     the named elements they hold; `tavtool check` checks everything. -->\n"
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n";
    for (const char* root : DOCUMENT_ROOT_NAMES) out += "  <xs:element name=\"" + std::string(root) + "\" type=\"document\"/>\n";
    out += "  <xs:complexType name=\"document\">\n" + documentation(DOCUMENT_RULES.summary, "    ") +
           "    <xs:sequence><xs:any processContents=\"lax\" minOccurs=\"0\" maxOccurs=\"unbounded\"/></xs:sequence>\n";
    for (const XmlValueRule& r : DOCUMENT_ATTRIBUTES) attribute_xsd(&out, r, r.name);
    out += "  </xs:complexType>\n";
    for (const DocumentSectionRow& row : DOCUMENT_SECTIONS) {
        out += "  <xs:element name=\"" + std::string(row.name) + "\">\n    <xs:complexType>\n";
        out += documentation(row.rules->summary, "      ");
        if (row.read == nullptr)   // a section passed over: what it holds is not read, any elements may be there
            out += "    <xs:sequence><xs:any processContents=\"lax\" minOccurs=\"0\" maxOccurs=\"unbounded\"/></xs:sequence>\n";
        for (const XmlValueRule& r : row.rules->attributes) attribute_xsd(&out, r, r.name);
        out += "    </xs:complexType>\n  </xs:element>\n";
    }
    for (const DocumentSectionName& section : DOCUMENT_SECTION_NAMES) section_xsd(&out, section);
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS)
        for (const std::string& name : row_names(row))
            out += "  <xs:element name=\"" + name + "\" type=\"" + type_name(row.rules) + "\"/>\n";
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) complex_type_xsd(&out, row.rules);
    for (const XmlElementRule* rule : parts()) complex_type_xsd(&out, rule);
    out += "</xs:schema>\n";
    return out;
}

std::string rules_fuzz_dictionary() {
    std::string out =
        "# The document targets' dictionary for libFuzzer's -dict (fuzz/documents.dict), written by\n"
        "# `tavtool check --rules dict` (scripts/make-reference) from the player's rules tables; do not edit.\n"
        "# Markup the player's parser and the checker know.\n";
    std::set<std::string> seen;
    for (const char* token : {"<?xml version=\"1.0\"?>", "<!--", "-->", "<!DOCTYPE ", "<![CDATA[", "]]>", "/>", "&lt;", "&gt;",
                              "&amp;"})
        add_word(&seen, &out, token);
    // The markers of fuzz/fuzz_parts.h, in libFuzzer's escapes: a line end, then "%%% " or "%%%z ".
    out += "# Part markers: a file in a multi-file input, stored as is or compressed.\n"
           "\"\\x0A%%% \"\n"
           "\"\\x0A%%%z \"\n"
           "# Names and words from the rules tables.\n";
    auto element = [&](const std::string& name) {
        add_word(&seen, &out, "<" + name);
        add_word(&seen, &out, "</" + name + ">");
    };
    for (const char* root : DOCUMENT_ROOT_NAMES) element(root);
    rule_words(&seen, &out, &DOCUMENT_RULES);
    for (const DocumentSectionName& section : DOCUMENT_SECTION_NAMES) element(section.name);
    for (const DocumentSectionRow& row : DOCUMENT_SECTIONS) {
        element(row.name);
        rule_words(&seen, &out, row.rules);
    }
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) {
        element(row_names(row).front());
        if (row.numbered) element(row_names(row).back());
        rule_words(&seen, &out, row.rules);
    }
    for (const XmlElementRule* rule : parts()) rule_words(&seen, &out, rule);
    return out;
}
