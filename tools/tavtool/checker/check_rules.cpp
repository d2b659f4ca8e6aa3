// The checker's walk over the rules tables: every attribute an element's
// handler reads (missing, given twice, not read by anything, a number that
// does not parse whole, a kind out of range, a word the handler does not know,
// a handle naming nothing), its text, and its children in the order and
// number the handler reads them. Messages take their names and limits from
// the tables, which take them from the player's constants.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "checker/check_walk.h"
#include "storage/pool.h"

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching std::isspace as negative values,
// which the C library does not accept.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Only appends "s", so every noun in the tables is pluralised this way.
std::string plural(const char* noun) { return std::string(noun) + "s"; }

// "a Light", "an object".
std::string with_article(const std::string& word) {
    // An empty word is treated as starting with 'x' and gets "a ". Otherwise the lowered first
    // letter picks "an " for a, e, i, o or u, so "Light" gives "a Light" and "object" gives "an
    // object".
    const char first = char(std::tolower(static_cast<unsigned char>(word.empty() ? 'x' : word[0])));
    return (std::strchr("aeiou", first) ? "an " : "a ") + word;
}

std::string range_text(const XmlRange& range) {
    // With low 0, high 255 and kind "type" this gives "type (0..255)". Without a kind it is just
    // "0..255".
    const std::string span = std::to_string(range.low) + ".." + std::to_string(range.high);
    return range.kind ? std::string(range.kind) + " (" + span + ")" : span;
}

// "neither 8 nor 24", "not 64x64, 128x128, 256x256 or 512x512".
std::string words_text(std::span<const char* const> words) {
    // Two words give "neither 8 nor 24". Any other count gives "not" followed by a comma list
    // whose last separator is " or ", so {"a","b","c"} gives "not a, b or c".
    if (words.size() == 2) return std::string("neither ") + words[0] + " nor " + words[1];
    std::string out = "not ";
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

const XmlValueRule* rule_for(std::span<const XmlValueRule> rules, const char* name) {
    // The loop keeps overwriting, so when several rules name the same attribute the last one in
    // the table wins.
    const XmlValueRule* found = nullptr;
    for (const XmlValueRule& r : rules)
        if (rule_names(r, name)) found = &r;
    return found;
}

// The numbers an attribute rule covers: "u1..u24" or its name.
std::string rule_shown(const XmlValueRule& rule) {
    // For name "u" with numbered 24 this gives "u1..u24". A rule that is not numbered shows its
    // plain name.
    return rule.numbered ? std::string(rule.name) + "1.." + rule.name + std::to_string(rule.numbered) : rule.name;
}

// The distance of a and b in edits (an insertion, a deletion, a changed
// letter or two neighbouring letters swapped, one each) when it is at most
// `bound`, else bound + 1. Only near words are suggested, so the table stops
// as soon as no entry of its last two rows is within the bound (no later row
// can then come back within it), and words whose lengths alone differ by more
// are not compared. Three rows are kept, the one before the previous for the
// swaps; on the stack for names of ordinary length.
size_t edit_distance_within(const std::string& a, const std::string& b, size_t bound) {
    // With 64 columns, a second word of up to 63 characters uses the stack rows. Longer ones move
    // all three rows to the heap vector, which stays empty otherwise.
    constexpr size_t STACK_WIDTH = 64;
    const size_t over = bound + 1;
    // Each edit changes the length by at most one, so a length gap larger than the bound already
    // proves the distance is beyond it.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return over;
    const size_t width = b.size() + 1;
    size_t stack_rows[3 * STACK_WIDTH];
    std::vector<size_t> heap_rows(width > STACK_WIDTH ? 3 * width : 0);
    // The three rows lie end to end in one block: before, then previous, then current, each
    // `width` long.
    size_t* before = width > STACK_WIDTH ? heap_rows.data() : stack_rows;   // row i - 2
    size_t* previous = before + width;     // row i - 1
    size_t* current = previous + width;    // row i
    // Row 0 is the distance from the empty prefix of a, which is j insertions.
    for (size_t j = 0; j < width; ++j) previous[j] = j;
    // Row 0's smallest entry is 0, so the first early-stop test cannot fire on it.
    size_t previous_min = 0;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        size_t row_min = i;
        for (size_t j = 1; j < width; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            size_t d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // This is the swap step. Two neighbouring letters in reverse order cost one edit from
            // the row two back, so "form" to "from" is 1, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, before[j - 2] + 1);
            current[j] = d;
            row_min = std::min(row_min, d);
        }
        // Both rows must be out of bound because the swap step reads two rows back. One good row
        // could still feed the next row.
        if (row_min > bound && previous_min > bound) return over;
        std::swap(before, previous);
        // The rows rotate without copying. The old row i-2 becomes the next `current` and is
        // overwritten in full.
        std::swap(previous, current);
        previous_min = row_min;
    }
    // After the last swap `previous` holds row a.size(). The result is clamped so every answer
    // past the bound is reported as exactly bound + 1.
    return std::min(previous[b.size()], over);
}

std::string lower(std::string s) {
    // Each byte is lowered through unsigned char, one at a time, for the case-blind comparison in
    // check_suggestion.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// ---- small readers and reports -------------------------------------------

bool rule_names(const XmlValueRule& rule, const char* name) {
    // A plain rule matches its exact name. A numbered rule needs its prefix followed by a number
    // with no leading zero and no trailing text, in 1..numbered. With "u" and 24, "u7" and "u24"
    // match, while "u", "u07", "u25" and "u7x" do not.
    if (!rule.numbered) return std::strcmp(rule.name, name) == 0;
    const size_t prefix = std::strlen(rule.name);
    if (std::strncmp(name, rule.name, prefix) != 0 || !std::isdigit(static_cast<unsigned char>(name[prefix])) ||
        name[prefix] == '0')
        return false;
    char* end = nullptr;
    const long n = std::strtol(name + prefix, &end, 10);
    return *end == '\0' && n >= 1 && n <= long(rule.numbered);
}

bool child_matches(const XmlChildRule& rule, const XmlNode* child) {
    // A rule without a name takes any child, including one without a name. A named rule needs a
    // child of that exact name.
    return !rule.name || (child->name && std::strcmp(child->name, rule.name) == 0);
}

int32_t attribute_index(const XmlNode* node, const char* name) {
    // Returns the first attribute of that name, so a repeated attribute resolves to its first
    // copy. A null node gives -1.
    for (int32_t i = 0; node && i < node->attribute_count; ++i)
        if (std::strcmp(node->attributes[i].name, name) == 0) return i;
    return -1;
}

int64_t attribute_int(const XmlNode* node, const char* name) {
    const int32_t i = attribute_index(node, name);
    // Only leading digits are read. The result passes through int32_t, so it stays in 32-bit
    // range. A missing attribute or one without a value reads as 0.
    return i >= 0 && node->attributes[i].value ? int64_t(int32_t(std::strtol(node->attributes[i].value, nullptr, 10))) : 0;
}

double attribute_real(const XmlNode* node, const char* name) {
    const int32_t i = attribute_index(node, name);
    // Reads the leading number only. A missing attribute or one without a value reads as 0.0.
    return i >= 0 && node->attributes[i].value ? std::strtod(node->attributes[i].value, nullptr) : 0.0;
}

std::string attribute_text(const XmlNode* node, const char* name) {
    const int32_t i = attribute_index(node, name);
    // A missing attribute and one without a value both give the empty string.
    return i >= 0 && node->attributes[i].value ? node->attributes[i].value : "";
}

void report(CheckState* s, CheckPlace at, bool error, std::string message) {
    // Diagnostics accumulate in call order. Nothing here sorts them or removes duplicates.
    s->result.diagnostics.push_back(CheckDiagnostic{at.line, at.column, error, std::move(message)});
}

void error_at(CheckState* s, const XmlNode* node, std::string message) {
    // Reported at the element's own place, not at any attribute.
    report(s, place_of_element(s->doc, node), true, std::move(message));
}

void warning_at(CheckState* s, const XmlNode* node, std::string message) {
    report(s, place_of_element(s->doc, node), false, std::move(message));
}

std::string count_of(int64_t n, int32_t kind) {
    // With a table name of "light", 0 gives "no lights", 1 gives "1 light" and 3 gives "3 lights".
    const std::string name = DOCUMENT_ELEMENTS[kind].name;
    if (n == 0) return "no " + name + "s";
    return std::to_string(n) + " " + name + (n == 1 ? "" : "s");
}

void check_handle(CheckState* s, CheckPlace at, int64_t value, int32_t kind) {
    // Accepts 0 and any value from 1 up to both the document's count of that kind and
    // POOL_CAPACITY. With 5 of a kind, the value 6 gets "… 6 names nothing: the document has 5 …",
    // and any negative value is reported the same way.
    if (value == 0 || (value > 0 && value <= s->total[kind] && value <= int64_t(POOL_CAPACITY))) return;
    report(s, at, true, std::string(DOCUMENT_ELEMENTS[kind].name) + " " + std::to_string(value) +
                            " names nothing: the document has " + count_of(s->total[kind], kind));
}

void check_handle_early(CheckState* s, CheckPlace at, int64_t value, int32_t kind) {
    // Values outside 1..total, including 0, get the plain check. Only a handle to an existing
    // record is then tested for order against s->seen.
    if (value <= 0 || value > s->total[kind]) {
        check_handle(s, at, value, kind);
        return;
    }
    // For example, with 5 records of the kind and s->seen at 2, the value 3 exists but is defined
    // after this element, which the loader needs first.
    if (value > s->seen[kind])
        report(s, at, true, std::string(DOCUMENT_ELEMENTS[kind].name) + " " + std::to_string(value) +
                                " is defined after this " + s->element_row->name +
                                ", which reads it while loading: define it first");
}

int64_t kept_bits(int64_t value, uint8_t bits) {
    // Bits of 0 or 32 and above keep the value whole. Otherwise only the low bits stay, so with 8
    // bits 300 gives 44 and -1 gives 255.
    if (bits == 0 || bits >= 32) return value;
    return value & ((int64_t(1) << bits) - 1);
}

int64_t rule_number(const char* value, XmlValueKind kind, uint8_t bits) {
    // A null value reads as 0. Reals are truncated toward zero and whole numbers pass through
    // int32_t before the bits are masked.
    if (!value) return 0;
    const int64_t read = kind == XML_VALUE_REAL ? truncated(std::strtod(value, nullptr))
                                                : int64_t(int32_t(std::strtol(value, nullptr, 10)));
    return kept_bits(read, bits);
}

const XmlCase& rule_case(const XmlNode* node, const XmlElementRule& element, const XmlCases& cases) {
    // The deciding attribute is the one at index cases.by in the element's table. If it is
    // missing, text cases get a null word and number cases get 0.
    const XmlValueRule& deciding = element.attributes[cases.by];
    const int32_t i = attribute_index(node, deciding.name);
    const char* value = i >= 0 ? node->attributes[i].value : nullptr;
    if (deciding.kind == XML_VALUE_TEXT) return xml_case_word(cases, value);
    return xml_case_number(cases, rule_number(value, deciding.kind, deciding.bits));
}

std::string bare_text(const std::string& text) {
    std::string out;
    // Text inside "<!--" … "-->" is dropped. A comment that never closes drops everything after
    // its opening.
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t close = text.find("-->", i + 4);
            if (close == std::string::npos) break;
            i = close + 3;
            continue;
        }
        out += text[i++];
    }
    // Surrounding white space is then trimmed, so " 12<!-- x -->\n" gives "12".
    size_t b = 0, e = out.size();
    while (b < e && is_space(out[b])) ++b;
    while (e > b && is_space(out[e - 1])) --e;
    return out.substr(b, e - b);
}

int64_t truncated(double value) {
    // A value outside the int32 range, or NaN (where both comparisons fail), reads as 0. Otherwise
    // the fraction is cut toward zero, so 3.9 gives 3 and -3.9 gives -3.
    return (value > -2147483648.0 && value < 2147483648.0) ? int64_t(int32_t(value)) : 0;
}

std::string number_problem(const std::string& value, XmlValueKind kind) {
    // Returns "" only when a number is followed by nothing but white space. Otherwise it says what
    // the player reads: "12abc" as a whole number reads as 12, "1.5" as a whole number reads as 1,
    // and "abc" reads as 0.
    const char* text = value.c_str();
    char* end = nullptr;
    std::string read;
    if (kind == XML_VALUE_INT) {
        const long v = std::strtol(text, &end, 10);
        read = std::to_string(int32_t(v));
    } else {
        const double v = std::strtod(text, &end);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        read = buffer;
    }
    if (end == text) {
        // A value holding only white space or comments counts as empty rather than as "not a
        // number".
        if (bare_text(value).empty()) return "an empty value reads as 0";
        return "'" + value + "' is not a number: it reads as 0";
    }
    while (*end && is_space(*end)) ++end;
    if (*end == '\0') return "";
    return "'" + value + "' is not " + (kind == XML_VALUE_INT ? "a whole number" : "a number") + ": it reads as " + read;
}

std::string number_word(uint32_t n) {
    static const char* const WORDS[] = {"no", "one", "two", "three", "four", "five", "six",
                                        "seven", "eight", "nine", "ten", "eleven", "twelve"};
    // 0 gives "no", 1 to 12 give words, and 13 and above give digits.
    return n < std::size(WORDS) ? WORDS[n] : std::to_string(n);
}

std::span<const XmlValueRule> element_attributes(const XmlNode* node, const XmlElementRule& rule,
                                                 std::vector<XmlValueRule>* storage) {
    // Without case-dependent rules, the table itself is returned and `storage` is left untouched.
    const auto& rules = rule.attributes;
    if (std::none_of(rules.begin(), rules.end(), [](const XmlValueRule& r) { return r.cases != nullptr; })) return rules;
    // The returned span points into `storage`, so the caller must keep that vector alive while it
    // uses the span.
    storage->assign(rules.begin(), rules.end());
    for (XmlValueRule& r : *storage) {
        if (!r.cases) continue;
        // The case is chosen by the node's deciding attribute, looked up in the original table. A
        // case marked unused turns a XML_NEEDED_WHEN attribute optional and drops its handle. A
        // used one makes it needed, takes the case's handle, and takes the case's kind when it
        // gives one.
        const XmlCase& c = rule_case(node, rule, *r.cases);
        if (r.need == XML_NEEDED_WHEN) r.need = c.unused ? XML_OPTIONAL : XML_NEEDED;
        r.handle = c.unused ? XML_POOL_NONE : c.handle;
        if (c.kind != XML_VALUE_NONE) r.kind = c.kind;
        r.cases = nullptr;   // decided
    }
    return *storage;
}

// ---- attributes ----------------------------------------------------------

void check_attributes(CheckState* s, const XmlNode* node, std::span<const XmlValueRule> rules) {
    // Unnamed elements are called "element" in every message.
    const std::string what = node->name ? node->name : "element";
    const bool numbered = std::any_of(rules.begin(), rules.end(), [](const XmlValueRule& r) { return r.numbered > 0; });
    for (int32_t i = 0; i < node->attribute_count; ++i) {
        const XmlAttribute& a = node->attributes[i];
        // Places and names are looked up for a report only: most attributes have none.
        const auto name_at = [&] { return place_of_name(s->doc, node, i); };
        bool repeated = false;
        // Each attribute is compared with all earlier ones, so every copy after the first is
        // warned about, and only the first is checked further.
        for (int32_t j = 0; j < i; ++j) repeated = repeated || std::strcmp(node->attributes[j].name, a.name) == 0;
        if (repeated) {
            report(s, name_at(), false, "attribute '" + std::string(a.name) + "' is given twice: the first one is read");
            continue;
        }
        const XmlValueRule* rule = rule_for(rules, a.name);
        if (!rule) {
            const std::string name = a.name;
            // When the table has numbered rules, no suggestion is made. The message lists every
            // rule's shown form instead, as in "(u1..u24, mode are)".
            if (numbered) {
                std::string shown;
                for (const XmlValueRule& r : rules) shown += (shown.empty() ? "" : ", ") + rule_shown(r);
                report(s, name_at(), false, "attribute '" + name + "' of '" + what + "' is not read (" + shown + " are)");
                continue;
            }
            // White space in the name was reported with the XML.
            if (std::any_of(name.begin(), name.end(), is_space)) continue;
            std::string message = "attribute '" + name + "' of '" + what + "' is not read";
            std::vector<std::string> names;
            for (const XmlValueRule& r : rules) names.push_back(r.name);
            const std::string close = check_suggestion(name, names);
            if (!close.empty()) message += "; did you mean '" + close + "'?";
            report(s, name_at(), false, message);
            continue;
        }
        // Text attributes and those without a value need no number check.
        if (!a.value || rule->kind == XML_VALUE_TEXT) continue;
        const std::string problem = number_problem(a.value, rule->kind);
        if (!problem.empty()) report(s, place_of_value(s->doc, node, i), true, problem);
    }
    for (const XmlValueRule& r : rules) {
        // Numbered rules are never reported as missing. Only XML_NEEDED rules are, and those come
        // after the attributes are read, as errors at the element.
        if (r.need != XML_NEEDED || r.numbered || attribute_index(node, r.name) >= 0) continue;
        error_at(s, node, "'" + what + "' has no attribute '" + r.name + "': it reads as " +
                              (r.kind == XML_VALUE_TEXT ? "empty" : "0"));
    }
}

void check_attribute_values(CheckState* s, const XmlNode* node, std::span<const XmlValueRule> rules) {
    for (const XmlValueRule& r : rules) {
        // A numbered rule has no single attribute to look up, so each attribute it names is tested
        // as a handle on its own.
        if (r.numbered) {
            // Every numbered attribute is read on its own.
            for (int32_t i = 0; i < node->attribute_count; ++i) {
                const XmlAttribute& a = node->attributes[i];
                if (!rule_names(r, a.name) || !a.value || r.handle == XML_POOL_NONE) continue;
                check_handle(s, place_of_value(s->doc, node, i), rule_number(a.value, r.kind, r.bits), r.handle);
            }
            continue;
        }
        const int32_t i = attribute_index(node, r.name);
        if (i < 0) continue;
        const char* value = node->attributes[i].value;
        if (r.range) {
            // The range test reads the value as a whole number and masks it to the rule's bits,
            // the same way the handle check reads it.
            const int64_t v = kept_bits(attribute_int(node, r.name), r.bits);
            // A range marked at_value is skipped when the attribute has no value. Otherwise a
            // valueless attribute reads as 0 and is still tested.
            if ((!r.range->at_value || value) && (v < r.range->low || v > r.range->high)) {
                const std::string message = std::string(r.range->label) + " " + std::to_string(v) + " is not " +
                                            range_text(*r.range) + ": " + r.range->beyond;
                if (r.range->at_value) report(s, place_of_value(s->doc, node, i), false, message);
                else warning_at(s, node, message);
            }
        }
        // Words match exactly, with case, by strcmp.
        if (r.words && value) {
            const auto& words = r.words->words;
            const bool known = std::any_of(words.begin(), words.end(), [&](const char* w) { return std::strcmp(w, value) == 0; });
            if (!known && r.words->otherwise) {
                report(s, place_of_value(s->doc, node, i), false,
                       std::string(r.name) + " '" + value + "' is " + words_text(words) + ": it reads as " +
                           r.words->otherwise);
            } else if (!known) {
                // Words that only tell one reading from the other: any other reads as a missing one does.
                std::string message = std::string(r.name) + " '" + value + "' reads as " + r.absent;
                // The suggestion may differ only in case, since check_suggestion counts a case
                // change as one edit.
                const std::string close = check_suggestion(value, std::vector<std::string>(words.begin(), words.end()));
                if (!close.empty()) message += "; did you mean '" + close + "'?";
                report(s, place_of_value(s->doc, node, i), false, message);
            }
        }
        // The value is read with the rule's kind and bits before the handle check. A rule marked
        // early also checks that the record is already defined.
        if (r.handle != XML_POOL_NONE && value) {
            const int64_t v = rule_number(value, r.kind, r.bits);
            if (r.early) check_handle_early(s, place_of_value(s->doc, node, i), v, r.handle);
            else check_handle(s, place_of_value(s->doc, node, i), v, r.handle);
        }
    }
}

// ---- text ------------------------------------------------------------------

namespace {

void check_text(CheckState* s, const XmlNode* node, const XmlValueRule& rule) {
    // Only number texts are checked. Text rules of other kinds are skipped, and their handle is
    // never tested.
    if (rule.kind != XML_VALUE_INT && rule.kind != XML_VALUE_REAL) return;
    if (node->text) {
        // Comments and surrounding white space are stripped before parsing, so a comment beside
        // the number is not a problem.
        const std::string problem = number_problem(bare_text(node->text), rule.kind);
        if (!problem.empty()) report(s, place_of_text(s->doc, node), true, problem);
    }
    if (rule.handle == XML_POOL_NONE) return;
    // A null text reads as 0, which check_handle accepts.
    const int64_t value = rule_number(node->text, rule.kind, rule.bits);
    if (rule.early) check_handle_early(s, place_of_text(s->doc, node), value, rule.handle);
    else check_handle(s, place_of_text(s->doc, node), value, rule.handle);
}

// A child of `owner` taken by `rule` at `position` among those it takes.
// (A child at a position of the rule's `at` follows that position's rules.)
void check_child(CheckState* s, const XmlNode* child, const XmlChildRule& rule, uint32_t position) {
    // The position selects the element rule through xml_child_element. The child rule and position
    // are passed on so counted_owner can name the owner in messages.
    check_element(s, child, *xml_child_element(rule, position), &rule, position);
}

// "the ambient group" when the rule that took the owner names the positions.
std::string counted_owner(const XmlElementRule& owner, const XmlChildRule* taken_by, uint32_t position) {
    // Without a rule naming positions, or when the position is past its list, the owner's own
    // label is used.
    if (taken_by && position < taken_by->positions.size())
        return std::string(taken_by->positions[position]) + " " + taken_by->noun;
    return owner.label;
}

}  // namespace

std::string extra_child_message(const XmlElementRule& owner, const XmlChildRule& rule, const XmlNode* child) {
    // The first form says the extra child is not read, one child or that child and the rest. The
    // second says the owner holds "exactly" N when min equals max, else "at most" N, and says what
    // happens to the rest, "ignored" unless the rule gives a fate.
    const std::string nouns = plural(rule.noun) + (rule.detail ? std::string(" ") + rule.detail : std::string());
    if (rule.extra == XML_EXTRA_UNREAD || rule.extra == XML_EXTRA_UNREAD_STOP)
        return with_article(owner.label) + " reads " + number_word(rule.max) + " " + nouns + ": '" + node_name(child) +
               (rule.extra == XML_EXTRA_UNREAD_STOP ? "' and the ones after it are ignored" : "' is ignored");
    return with_article(owner.label) + " holds " + (rule.min == rule.max ? "exactly " : "at most ") +
           std::to_string(rule.max) + " " + nouns + ": this one and the ones after it are " +
           (rule.fate ? rule.fate : "ignored");
}

// ---- children --------------------------------------------------------------

const XmlNode* check_children_in_order(CheckState* s, const XmlNode* node, const XmlElementRule& owner,
                                       std::span<const XmlChildRule> rules, const XmlChildRule* taken_by,
                                       uint32_t position) {
    // The children are walked once. Each rule in turn takes the run of consecutive matching
    // children from where the previous rule stopped, so the order of the rules is the order the
    // children must come in.
    const XmlNode* child = node->first_child;
    const XmlChildRule* cut = nullptr;   // the first rule that takes nothing here, by its `when`
    uint32_t taken = 0;                  // how many children the rules before it read
    for (const XmlChildRule& rule : rules) {
        // A rule whose `when` case is unused takes nothing. The first such rule is kept for the
        // warning about the children left over.
        if (rule.when && rule_case(node, owner, *rule.when).unused) {
            if (!cut) cut = &rule;
            continue;
        }
        // For example, rules with max 1 and then max 2 before the cut make `taken` 3.
        if (!cut) taken += rule.max;
        uint32_t count = 0;
        for (; child && child_matches(rule, child); child = child->next, ++count) {
            // A rule that takes only up to its max leaves the rest of the run to the next rule,
            // with no report.
            if (rule.take == XML_TAKE_UP_TO_MAX && count == rule.max) break;
            if (count >= rule.max) {
                // For XML_EXTRA_IGNORED only the first extra child is reported. The extra children
                // still fall through to check_child, while the UNREAD modes skip them with
                // `continue`, and the STOP modes end the walk.
                const bool first = count == rule.max;
                switch (rule.extra) {
                case XML_EXTRA_IGNORED:
                    if (first) error_at(s, child, extra_child_message(owner, rule, child));
                    break;
                case XML_EXTRA_STOP: error_at(s, child, extra_child_message(owner, rule, child)); return nullptr;
                case XML_EXTRA_UNREAD: warning_at(s, child, extra_child_message(owner, rule, child)); continue;
                case XML_EXTRA_UNREAD_STOP: warning_at(s, child, extra_child_message(owner, rule, child)); return nullptr;
                }
            }
            check_child(s, child, rule, count);
        }
        // The shortfall is reported at the owner, after the run, so it also fires when no child
        // matched at all.
        if (count < rule.min) {
            const std::string nouns = plural(rule.noun) + (rule.detail ? std::string(" ") + rule.detail : std::string());
            error_at(s, node, "the " + counted_owner(owner, taken_by, position) + " has " + std::to_string(count) +
                                  " of its " + std::to_string(rule.min) + " " + nouns + ": " + rule.missing);
        }
    }
    // Children past what an element of this case reads: "an output node (type 255) reads only its first child".
    if (child && cut) {
        const XmlCase& c = rule_case(node, owner, *cut->when);
        // A case covering one value shows "255". A wider case shows "low..high".
        const std::string values = c.low == c.high ? std::to_string(c.low) : std::to_string(c.low) + ".." + std::to_string(c.high);
        // One child gives "child". Any other count gives its word, as in "two children".
        const std::string read = taken == 1 ? "child" : number_word(taken) + " children";
        for (; child; child = child->next)
            warning_at(s, child, std::string(c.label) + " (" + owner.attributes[cut->when->by].name + " " + values +
                                     ") reads only its first " + read + ": '" + node_name(child) + "' is ignored");
        return nullptr;
    }
    // Children no rule takes: after a list of named children they end it.
    if (child && !rules.empty() && rules.back().name)
        warning_at(s, child, "'" + std::string(node_name(child)) + "' ends the " + rules.back().noun +
                                 " list (only '" + rules.back().name +
                                 "' children are read): it and the children after it are ignored");
    return child;
}

namespace {

void check_children_by_name(CheckState* s, const XmlNode* node, const XmlElementRule& owner) {
    // The order of children does not matter here. Each child is checked on its own and always as
    // position 0.
    for (const XmlNode* child = node->first_child; child; child = child->next) {
        const XmlChildRule* rule = nullptr;
        for (const XmlChildRule& r : owner.children)
            if (child_matches(r, child)) rule = &r;
        if (!rule) {
            // A child without a name is described as "without a name". node_name supplies the word
            // for the suggestion.
            std::string message = "unknown " + std::string(owner.label) + " setting " +
                                  (child->name ? "'" + std::string(child->name) + "'" : std::string("without a name")) +
                                  " is ignored";
            std::vector<std::string> known;
            for (const XmlChildRule& r : owner.children) known.push_back(r.name);
            const std::string close = check_suggestion(node_name(child), known);
            if (!close.empty()) message += "; did you mean '" + close + "'?";
            error_at(s, child, message);
            continue;
        }
        check_child(s, child, *rule, 0);
    }
}

// Children used only together with others (`with`): when the one read (the
// last of its name) names a record, each of those must name one too.
void check_children_together(CheckState* s, const XmlNode* node, const XmlElementRule& owner) {
    // Only the last child of each named rule is kept, matching the one the player reads.
    const auto& rules = owner.children;
    std::vector<const XmlNode*> last(rules.size(), nullptr);
    for (const XmlNode* child = node->first_child; child; child = child->next)
        for (size_t k = 0; k < rules.size(); ++k)
            if (rules[k].name && child_matches(rules[k], child)) last[k] = child;
    auto names_record = [&](size_t k) {
        if (!last[k]) return false;
        // Only the first attribute with a handle is looked at. The record counts as named when
        // that attribute is present and reads as nonzero.
        for (const XmlValueRule& r : rules[k].element->attributes) {
            if (r.handle == XML_POOL_NONE) continue;
            const int32_t i = attribute_index(last[k], r.name);
            return i >= 0 && rule_number(last[k]->attributes[i].value, r.kind, r.bits) != 0;
        }
        return false;
    };
    for (size_t k = 0; k < rules.size(); ++k) {
        if (rules[k].with.empty() || !names_record(k)) continue;
        if (std::all_of(rules[k].with.begin(), rules[k].with.end(), [&](uint32_t w) { return names_record(w); })) continue;
        std::string others;
        for (size_t j = 0; j < rules[k].with.size(); ++j)
            others += std::string(j == 0 ? "" : j + 1 == rules[k].with.size() ? " and " : ", ") + rules[rules[k].with[j]].name;
        warning_at(s, last[k], std::string(rules[k].name) + " is used only together with " + others);
    }
}

}  // namespace

void check_element(CheckState* s, const XmlNode* node, const XmlElementRule& rule, const XmlChildRule* taken_by,
                   uint32_t position) {
    // `decided` must outlive `attributes`, which may point into it.
    std::vector<XmlValueRule> decided;
    const std::span<const XmlValueRule> attributes = element_attributes(node, rule, &decided);
    check_attributes(s, node, attributes);
    check_attribute_values(s, node, attributes);
    check_text(s, node, rule.text);
    // Attributes and text are always checked, while the before-hook can take over the children
    // check by returning true. The after-hook runs either way.
    if (!element_hook_before(s, node, rule)) {
        if (rule.order == XML_CHILDREN_BY_NAME) {
            check_children_by_name(s, node, rule);
            check_children_together(s, node, rule);
        } else if (!rule.children.empty()) {
            check_children_in_order(s, node, rule, rule.children, taken_by, position);
        }
    }
    element_hook_after(s, node, rule);
}

std::string check_suggestion(const std::string& word, const std::vector<std::string>& candidates) {
    // A candidate is suggested when its distance is at most a third of its
    // length, between 1 and SUGGESTED_MAX: farther ones are not measured whole.
    constexpr size_t SUGGESTED_MAX = 3;
    // An exact match returns at once. Otherwise candidates are compared in lower case, a case-only
    // difference counts as one edit, and names of three letters or fewer pay one extra edit. For
    // "colr" and {"color"}: bound 3, distance 1, and the limit is max(1, min(3, 5/3)) = 1, so
    // "color" is suggested.
    const std::string lower_word = lower(word);
    std::string best;
    size_t best_distance = SIZE_MAX;
    for (const std::string& c : candidates) {
        if (c == word) return c;
        // Only a distance below the best so far (the first of equals wins)
        // and within the suggested range can change the answer.
        const size_t bound = std::min(SUGGESTED_MAX, best_distance - 1);
        const std::string lower_c = lower(c);
        const size_t short_name = c.size() > 3 ? 0 : 1;   // a short name needs one edit more to count as near
        size_t d = 1;                                     // case alone counts as one edit
        if (lower_c != lower_word) {
            // A short name cannot come within a bound smaller than its extra edit, so it is not
            // measured at all.
            if (bound < short_name) continue;
            d = edit_distance_within(lower_word, lower_c, bound - short_name) + short_name;
        }
        if (d <= bound) {
            best_distance = d;
            best = c;
        }
    }
    // The limit grows with the chosen word's length: 1 up to 5 letters, 2 from 6, and 3 from 9.
    // With no candidate chosen, best_distance is still SIZE_MAX and the result is empty.
    const size_t limit = std::max<size_t>(1, std::min<size_t>(SUGGESTED_MAX, best.size() / 3));
    return best_distance <= limit ? best : std::string();
}
