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
#include "demo/anim.h"
#include "demo/material.h"
#include "storage/pool.h"

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string plural(const char* noun) { return std::string(noun) + "s"; }

// "a Light", "an object".
std::string with_article(const std::string& word) {
    const char first = char(std::tolower(static_cast<unsigned char>(word.empty() ? 'x' : word[0])));
    return (std::strchr("aeiou", first) ? "an " : "a ") + word;
}

std::string range_text(const XmlRange& range) {
    const std::string span = std::to_string(range.low) + ".." + std::to_string(range.high);
    return range.kind ? std::string(range.kind) + " (" + span + ")" : span;
}

// "neither 8 nor 24", "not 64x64, 128x128, 256x256 or 512x512".
std::string words_text(std::span<const char* const> words) {
    if (words.size() == 2) return std::string("neither ") + words[0] + " nor " + words[1];
    std::string out = "not ";
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

bool rule_names(const XmlValueRule& rule, const char* name) {
    if (!rule.numbered) return std::strcmp(rule.name, name) == 0;
    const size_t prefix = std::strlen(rule.name);
    if (std::strncmp(name, rule.name, prefix) != 0 || !std::isdigit(static_cast<unsigned char>(name[prefix])) ||
        name[prefix] == '0')
        return false;
    char* end = nullptr;
    const long n = std::strtol(name + prefix, &end, 10);
    return *end == '\0' && n >= 1 && n <= long(rule.numbered);
}

const XmlValueRule* rule_for(std::span<const XmlValueRule> rules, const char* name) {
    const XmlValueRule* found = nullptr;
    for (const XmlValueRule& r : rules)
        if (rule_names(r, name)) found = &r;
    return found;
}

// The numbers an attribute rule covers: "u1..u24" or its name.
std::string rule_shown(const XmlValueRule& rule) {
    return rule.numbered ? std::string(rule.name) + "1.." + rule.name + std::to_string(rule.numbered) : rule.name;
}

bool child_matches(const XmlChildRule& rule, const XmlNode* child) {
    return !rule.name || (child->name && std::strcmp(child->name, rule.name) == 0);
}

size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapping two neighbouring letters counts as one edit.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// ---- small readers and reports -------------------------------------------

int32_t attribute_index(const XmlNode* node, const char* name) {
    for (int32_t i = 0; node && i < node->attribute_count; ++i)
        if (std::strcmp(node->attributes[i].name, name) == 0) return i;
    return -1;
}

int64_t attribute_int(const XmlNode* node, const char* name) {
    const int32_t i = attribute_index(node, name);
    return i >= 0 && node->attributes[i].value ? int64_t(int32_t(std::strtol(node->attributes[i].value, nullptr, 10))) : 0;
}

double attribute_real(const XmlNode* node, const char* name) {
    const int32_t i = attribute_index(node, name);
    return i >= 0 && node->attributes[i].value ? std::strtod(node->attributes[i].value, nullptr) : 0.0;
}

std::string attribute_text(const XmlNode* node, const char* name) {
    const int32_t i = attribute_index(node, name);
    return i >= 0 && node->attributes[i].value ? node->attributes[i].value : "";
}

void report(CheckState* s, CheckPlace at, bool error, std::string message) {
    s->result.diagnostics.push_back(CheckDiagnostic{at.line, at.column, error, std::move(message)});
}

void error_at(CheckState* s, const XmlNode* node, std::string message) {
    report(s, place_of_element(s->doc, node), true, std::move(message));
}

void warning_at(CheckState* s, const XmlNode* node, std::string message) {
    report(s, place_of_element(s->doc, node), false, std::move(message));
}

int32_t handle_kind(const char* element_name) {
    for (uint32_t k = 0; element_name && k < DOCUMENT_ELEMENT_COUNT; ++k)
        if (!DOCUMENT_ELEMENTS[k].numbered && std::strcmp(DOCUMENT_ELEMENTS[k].name, element_name) == 0) return int32_t(k);
    return -1;
}

std::string count_of(int64_t n, int32_t kind) {
    const std::string name = DOCUMENT_ELEMENTS[kind].name;
    if (n == 0) return "no " + name + "s";
    return std::to_string(n) + " " + name + (n == 1 ? "" : "s");
}

void check_handle(CheckState* s, CheckPlace at, int64_t value, int32_t kind) {
    if (value == 0 || (value > 0 && value <= s->total[kind] && value <= int64_t(POOL_CAPACITY))) return;
    report(s, at, true, std::string(DOCUMENT_ELEMENTS[kind].name) + " " + std::to_string(value) +
                            " names nothing: the document has " + count_of(s->total[kind], kind));
}

void check_handle_early(CheckState* s, CheckPlace at, int64_t value, int32_t kind) {
    if (value <= 0 || value > s->total[kind]) {
        check_handle(s, at, value, kind);
        return;
    }
    if (value > s->seen[kind])
        report(s, at, true, std::string(DOCUMENT_ELEMENTS[kind].name) + " " + std::to_string(value) +
                                " is defined after this " + s->element_row->name +
                                ", which reads it while loading: define it first");
}

int64_t kept_bits(int64_t value, uint8_t bits) {
    if (bits == 8) return value & 0xFF;
    if (bits == 16) return int64_t(uint16_t(value));
    return value;
}

std::string bare_text(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t close = text.find("-->", i + 4);
            if (close == std::string::npos) break;
            i = close + 3;
            continue;
        }
        out += text[i++];
    }
    size_t b = 0, e = out.size();
    while (b < e && is_space(out[b])) ++b;
    while (e > b && is_space(out[e - 1])) --e;
    return out.substr(b, e - b);
}

int64_t truncated(double value) {
    return (value > -2147483648.0 && value < 2147483648.0) ? int64_t(int32_t(value)) : 0;
}

std::string number_problem(const std::string& value, XmlValueKind kind) {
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
    return n < std::size(WORDS) ? WORDS[n] : std::to_string(n);
}

std::vector<XmlValueRule> rules_with_need(std::span<const XmlValueRule> rules, const char* name, bool needed) {
    std::vector<XmlValueRule> out(rules.begin(), rules.end());
    for (XmlValueRule& r : out)
        if (std::strcmp(r.name, name) == 0) r.need = needed ? XML_NEEDED : XML_OPTIONAL;
    return out;
}

// ---- attributes ----------------------------------------------------------

void check_attributes(CheckState* s, const XmlNode* node, std::span<const XmlValueRule> rules) {
    const std::string what = node->name ? node->name : "element";
    std::vector<std::string> names;
    bool numbered = false;
    for (const XmlValueRule& r : rules) {
        names.push_back(r.name);
        numbered = numbered || r.numbered > 0;
    }
    for (int32_t i = 0; i < node->attribute_count; ++i) {
        const XmlAttribute& a = node->attributes[i];
        const CheckPlace name_at = place_of_name(s->doc, node, i);
        bool repeated = false;
        for (int32_t j = 0; j < i; ++j) repeated = repeated || std::strcmp(node->attributes[j].name, a.name) == 0;
        if (repeated) {
            report(s, name_at, false, "attribute '" + std::string(a.name) + "' is given twice: the first one is read");
            continue;
        }
        const XmlValueRule* rule = rule_for(rules, a.name);
        if (!rule) {
            const std::string name = a.name;
            if (numbered) {
                std::string shown;
                for (const XmlValueRule& r : rules) shown += (shown.empty() ? "" : ", ") + rule_shown(r);
                report(s, name_at, false, "attribute '" + name + "' of '" + what + "' is not read (" + shown + " are)");
                continue;
            }
            // White space in the name was reported with the XML.
            if (std::any_of(name.begin(), name.end(), is_space)) continue;
            std::string message = "attribute '" + name + "' of '" + what + "' is not read";
            const std::string close = check_suggestion(name, names);
            if (!close.empty()) message += "; did you mean '" + close + "'?";
            report(s, name_at, false, message);
            continue;
        }
        if (!a.value || rule->kind == XML_VALUE_TEXT) continue;
        const std::string problem = number_problem(a.value, rule->kind);
        if (!problem.empty()) report(s, place_of_value(s->doc, node, i), true, problem);
    }
    for (const XmlValueRule& r : rules) {
        if (r.need != XML_NEEDED || r.numbered || attribute_index(node, r.name) >= 0) continue;
        error_at(s, node, "'" + what + "' has no attribute '" + r.name + "': it reads as " +
                              (r.kind == XML_VALUE_TEXT ? "empty" : "0"));
    }
}

void check_attribute_values(CheckState* s, const XmlNode* node, std::span<const XmlValueRule> rules) {
    for (const XmlValueRule& r : rules) {
        if (r.need == XML_NEEDED_WHEN) continue;   // its element's hook decides
        if (r.numbered) {
            // Every numbered attribute is read on its own.
            for (int32_t i = 0; i < node->attribute_count; ++i) {
                const XmlAttribute& a = node->attributes[i];
                if (!rule_names(r, a.name) || !a.value || !r.handle) continue;
                check_handle(s, place_of_value(s->doc, node, i), kept_bits(int32_t(std::strtol(a.value, nullptr, 10)), r.bits),
                             handle_kind(r.handle));
            }
            continue;
        }
        const int32_t i = attribute_index(node, r.name);
        if (i < 0) continue;
        const char* value = node->attributes[i].value;
        if (r.range) {
            const int64_t v = kept_bits(attribute_int(node, r.name), r.bits);
            if ((!r.range->at_value || value) && (v < r.range->low || v > r.range->high)) {
                const std::string message = std::string(r.range->label) + " " + std::to_string(v) + " is not " +
                                            range_text(*r.range) + ": " + r.range->beyond;
                if (r.range->at_value) report(s, place_of_value(s->doc, node, i), false, message);
                else warning_at(s, node, message);
            }
        }
        if (r.words && r.words->otherwise && value) {
            const auto& words = r.words->words;
            if (std::none_of(words.begin(), words.end(), [&](const char* w) { return std::strcmp(w, value) == 0; }))
                report(s, place_of_value(s->doc, node, i), false,
                       std::string(r.name) + " '" + value + "' is " + words_text(words) + ": it reads as " +
                           r.words->otherwise);
        }
        if (r.handle && value) {
            const int64_t v = kept_bits(attribute_int(node, r.name), r.bits);
            if (r.early) check_handle_early(s, place_of_value(s->doc, node, i), v, handle_kind(r.handle));
            else check_handle(s, place_of_value(s->doc, node, i), v, handle_kind(r.handle));
        }
    }
}

// ---- text ------------------------------------------------------------------

namespace {

void check_text(CheckState* s, const XmlNode* node, const XmlValueRule& rule) {
    if (rule.kind != XML_VALUE_INT && rule.kind != XML_VALUE_REAL) return;
    if (node->text) {
        const std::string problem = number_problem(bare_text(node->text), rule.kind);
        if (!problem.empty()) report(s, place_of_text(s->doc, node), true, problem);
    }
    if (!rule.handle) return;
    const int64_t value = kept_bits(node->text ? int32_t(std::strtol(node->text, nullptr, 10)) : 0, rule.bits);
    if (rule.early) check_handle_early(s, place_of_text(s->doc, node), value, handle_kind(rule.handle));
    else check_handle(s, place_of_text(s->doc, node), value, handle_kind(rule.handle));
}

// A child of `owner` taken by `rule` at `position` among those it takes.
void check_child(CheckState* s, const XmlNode* child, const XmlElementRule& owner, const XmlChildRule& rule,
                 uint32_t position) {
    const XmlElementRule& element = *rule.element;
    if (&element == &ANIM_VALUE_RULES || &element == &MATERIAL_VALUE_RULES) {
        check_anim_value(s, child, element, &owner, position);
        return;
    }
    check_element(s, child, element, &rule, position);
}

// "the ambient group" when the rule that took the owner names the positions.
std::string counted_owner(const XmlElementRule& owner, const XmlChildRule* taken_by, uint32_t position) {
    if (taken_by && position < taken_by->positions.size())
        return std::string(taken_by->positions[position]) + " " + taken_by->noun;
    return owner.label;
}

}  // namespace

std::string extra_child_message(const XmlElementRule& owner, const XmlChildRule& rule, const XmlNode* child) {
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
    const XmlNode* child = node->first_child;
    for (const XmlChildRule& rule : rules) {
        uint32_t count = 0;
        for (; child && child_matches(rule, child); child = child->next, ++count) {
            if (rule.take == XML_TAKE_UP_TO_MAX && count == rule.max) break;
            if (count >= rule.max) {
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
            check_child(s, child, owner, rule, count);
        }
        if (count < rule.min) {
            const std::string nouns = plural(rule.noun) + (rule.detail ? std::string(" ") + rule.detail : std::string());
            error_at(s, node, "the " + counted_owner(owner, taken_by, position) + " has " + std::to_string(count) +
                                  " of its " + std::to_string(rule.min) + " " + nouns + ": " + rule.missing);
        }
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
    std::vector<std::string> known;
    for (const XmlChildRule& r : owner.children) known.push_back(r.name);
    for (const XmlNode* child = node->first_child; child; child = child->next) {
        const XmlChildRule* rule = nullptr;
        for (const XmlChildRule& r : owner.children)
            if (child_matches(r, child)) rule = &r;
        if (!rule) {
            std::string message = "unknown " + std::string(owner.label) + " setting " +
                                  (child->name ? "'" + std::string(child->name) + "'" : std::string("without a name")) +
                                  " is ignored";
            const std::string close = check_suggestion(node_name(child), known);
            if (!close.empty()) message += "; did you mean '" + close + "'?";
            error_at(s, child, message);
            continue;
        }
        check_child(s, child, owner, *rule, 0);
    }
}

}  // namespace

void check_element(CheckState* s, const XmlNode* node, const XmlElementRule& rule, const XmlChildRule* taken_by,
                   uint32_t position) {
    std::vector<XmlValueRule> decided;
    check_attributes(s, node, element_attributes(node, rule, &decided));
    check_attribute_values(s, node, rule.attributes);
    check_text(s, node, rule.text);
    if (!element_hook_before(s, node, rule)) {
        if (rule.order == XML_CHILDREN_BY_NAME) check_children_by_name(s, node, rule);
        else if (!rule.children.empty()) check_children_in_order(s, node, rule, rule.children, taken_by, position);
    }
    element_hook_after(s, node, rule);
}

std::string check_suggestion(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    size_t best_distance = SIZE_MAX;
    for (const std::string& c : candidates) {
        if (c == word) return c;
        // Case alone counts as one edit.
        const size_t d = lower(c) == lower(word) ? 1 : edit_distance(lower(word), lower(c)) + (c.size() > 3 ? 0 : 1);
        if (d < best_distance) {
            best_distance = d;
            best = c;
        }
    }
    const size_t limit = std::max<size_t>(1, std::min<size_t>(3, best.size() / 3));
    return best_distance <= limit ? best : std::string();
}
