// JSON reading and writing (see json.h). The reader descends one call per
// level of nesting, which JSON_MAX_DEPTH bounds, so no input can exhaust
// the stack.
#include "lsp/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Exact in a double: integers up to 2^53 are written without a fraction.
constexpr double JSON_EXACT_INTEGER = 9007199254740992.0;

// A cursor `at` over `text`. Each method advances `at` past what it accepted and returns false on
// failure, and every caller propagates that false upward.
struct Reader {
    std::string_view text;
    size_t at = 0;
    std::string error;

    bool fail(const std::string& what) {
        // Only the first failure is kept, with the byte offset where it was detected. Outer
        // callers that call fail again do not overwrite the innermost, most precise message.
        if (error.empty()) error = what + " at byte " + std::to_string(at);
        return false;
    }
    void blanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    // The comparison is exact, so "tru" and "True" both fail.
    bool literal(std::string_view word) {
        if (text.substr(at, word.size()) != word) return fail("unexpected text");
        at += word.size();
        return true;
    }

    // Reads exactly four hex digits, most significant first; "00e9" gives 0xE9. On a bad digit,
    // `at` has already moved past it, so the reported offset is one byte beyond that digit.
    bool hex4(uint32_t* out) {
        if (at + 4 > text.size()) return fail("a \\u escape cut short");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
            else return fail("a \\u escape that is not hexadecimal");
        }
        *out = v;
        return true;
    }

    // Encodes by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, else four.
    // Example: 0xE9 becomes 0xC3 0xA9. Callers never pass a surrogate, because lone ones are
    // replaced first.
    static void append_utf8(std::string* s, uint32_t c) {
        if (c < 0x80) {
            s->push_back(char(c));
        } else if (c < 0x800) {
            s->push_back(char(0xC0 | (c >> 6)));
            s->push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            s->push_back(char(0xE0 | (c >> 12)));
            s->push_back(char(0x80 | ((c >> 6) & 0x3F)));
            s->push_back(char(0x80 | (c & 0x3F)));
        } else {
            s->push_back(char(0xF0 | (c >> 18)));
            s->push_back(char(0x80 | ((c >> 12) & 0x3F)));
            s->push_back(char(0x80 | ((c >> 6) & 0x3F)));
            s->push_back(char(0x80 | (c & 0x3F)));
        }
    }

    // Called with `at` on the opening quote. Unescaped bytes at or above 0x20 are copied as they
    // stand; write_string replaces any invalid UTF-8 among them on output.
    bool string(std::string* out) {
        ++at;   // the opening quote
        while (true) {
            if (at >= text.size()) return fail("a string never closed");
            const char c = text[at];
            if (c == '"') {
                ++at;
                return true;
            }
            // JSON forbids unescaped bytes below 0x20 inside strings.
            if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
            if (c != '\\') {
                out->push_back(c);
                ++at;
                continue;
            }
            if (++at >= text.size()) return fail("an escape cut short");
            const char e = text[at++];
            switch (e) {
                case '"': out->push_back('"'); break;
                case '\\': out->push_back('\\'); break;
                case '/': out->push_back('/'); break;
                case 'b': out->push_back('\b'); break;
                case 'f': out->push_back('\f'); break;
                case 'n': out->push_back('\n'); break;
                case 'r': out->push_back('\r'); break;
                case 't': out->push_back('\t'); break;
                case 'u': {
                    uint32_t c1 = 0;
                    if (!hex4(&c1)) return false;
                    if (c1 >= 0xD800 && c1 < 0xDC00 && text.substr(at, 2) == "\\u") {
                        const size_t back = at;
                        at += 2;
                        uint32_t c2 = 0;
                        if (!hex4(&c2)) return false;
                        if (c2 >= 0xDC00 && c2 < 0xE000) {
                            append_utf8(out, 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00));
                            break;
                        }
                        at = back;
                    }
                    // A lone surrogate stands for nothing: the replacement character.
                    append_utf8(out, c1 >= 0xD800 && c1 < 0xE000 ? 0xFFFD : c1);
                    break;
                }
                default: return fail("an unknown escape");
            }
        }
    }

    // The grammar is checked here before strtod runs, so strtod never sees forms JSON refuses,
    // such as "+1", "inf" or "0x1F". A leading 0 ends the integer part: in "012" only "0" is read,
    // and the caller then fails on the "12" that follows.
    bool number(double* out) {
        const size_t start = at;
        if (at < text.size() && text[at] == '-') ++at;
        const auto digits = [&] {
            const size_t from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            return at > from;
        };
        if (at < text.size() && text[at] == '0') ++at;
        else if (!digits()) return fail("a number without digits");
        if (at < text.size() && text[at] == '.') {
            ++at;
            if (!digits()) return fail("a number's fraction without digits");
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
            if (!digits()) return fail("a number's exponent without digits");
        }
        // strtod needs a terminated string, and `text` is a view that continues past the number.
        // An exponent too large for a double yields infinity, which the writer later prints as
        // null.
        const std::string copy(text.substr(start, at - start));
        *out = std::strtod(copy.c_str(), nullptr);
        return true;
    }

    // depth counts the containers already open around this value. The limit is tested only when a
    // container opens, so containers at depths 0 through 63 are read and one more level is
    // refused.
    bool value(Json* out, uint32_t depth) {
        blanks();
        if (at >= text.size()) return fail("a value missing");
        const char c = text[at];
        if (c == '{' || c == '[') {
            if (depth >= JSON_MAX_DEPTH) return fail("nested too deep");
            const bool object = c == '{';
            const char close = object ? '}' : ']';
            out->type = object ? JSON_OBJECT : JSON_ARRAY;
            ++at;
            blanks();
            if (at < text.size() && text[at] == close) {
                ++at;
                return true;
            }
            while (true) {
                blanks();
                if (object) {
                    if (at >= text.size() || text[at] != '"') return fail("a member's name missing");
                    std::string key;
                    if (!string(&key)) return false;
                    blanks();
                    if (at >= text.size() || text[at] != ':') return fail("a ':' missing");
                    ++at;
                    // The key is pushed just before its item, which keeps keys[i] naming items[i].
                    // Duplicate keys are all kept in order, and json_get finds the first.
                    out->keys.push_back(std::move(key));
                }
                // The element is appended first and parsed in place. A failure leaves a partial
                // tree, which json_parse then discards.
                out->items.emplace_back();
                if (!value(&out->items.back(), depth + 1)) return false;
                blanks();
                // After a comma another element is required, so "[1,]" fails with "a value
                // missing" and {"a":1,} fails with "a member's name missing".
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < text.size() && text[at] == close) {
                    ++at;
                    return true;
                }
                return fail(object ? "a ',' or '}' missing" : "a ',' or ']' missing");
            }
        }
        if (c == '"') {
            out->type = JSON_STRING;
            return string(&out->string);
        }
        if (c == 't' || c == 'f') {
            out->type = JSON_BOOL;
            out->boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            out->type = JSON_NULL;
            return literal("null");
        }
        // Anything that starts no other value is tried as a number, and number reports "a number
        // without digits" for input such as "x".
        out->type = JSON_NUMBER;
        return number(&out->number);
    }
};

// The length of the UTF-8 sequence at `s[i]` when it is a valid one, else 0.
size_t utf8_sequence(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    size_t n;
    uint32_t c;
    if (b < 0x80) return 1;
    // Lead bytes C0 and C1 and those above F4 are refused here. Together with the range checks
    // below, only shortest-form encodings of scalar values up to 0x10FFFF are accepted.
    if (b >= 0xC2 && b < 0xE0) n = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0) n = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF5) n = 4, c = b & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong three- and four-byte forms, code points past 0x10FFFF, and encoded
    // surrogates. Example: E0 80 80 decodes to 0, below 0x800, so it returns 0.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000)) return 0;
    return n;
}

void write_string(std::string* out, std::string_view s) {
    out->push_back('"');
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(char(c));
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c == '\t') {
            *out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            *out += escape;
        } else if (c >= 0x80) {
            const size_t n = utf8_sequence(s, i);
            if (n == 0) {
                *out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
            out->append(s.substr(i, n));
            i += n;
            continue;
        } else {
            out->push_back(char(c));
        }
        ++i;
    }
    out->push_back('"');
}

void write_value(std::string* out, const Json& v) {
    switch (v.type) {
        case JSON_NULL: *out += "null"; return;
        case JSON_BOOL: *out += v.boolean ? "true" : "false"; return;
        case JSON_NUMBER: {
            if (!std::isfinite(v.number)) {
                *out += "null";
                return;
            }
            char text[32];
            // Whole values up to 2^53 in magnitude use %.0f, so 3 prints as "3". Others use %.17g,
            // enough digits for the double to read back unchanged. The longest output fits in 32
            // bytes.
            if (v.number == std::floor(v.number) && std::fabs(v.number) <= JSON_EXACT_INTEGER)
                std::snprintf(text, sizeof text, "%.0f", v.number);
            else
                std::snprintf(text, sizeof text, "%.17g", v.number);
            *out += text;
            return;
        }
        case JSON_STRING: write_string(out, v.string); return;
        case JSON_ARRAY:
            out->push_back('[');
            for (size_t i = 0; i < v.items.size(); ++i) {
                if (i) out->push_back(',');
                write_value(out, v.items[i]);
            }
            out->push_back(']');
            return;
        case JSON_OBJECT:
            out->push_back('{');
            for (size_t i = 0; i < v.items.size(); ++i) {
                if (i) out->push_back(',');
                // An object with fewer keys than items gets "" for each missing name, so the
                // output stays valid JSON.
                write_string(out, i < v.keys.size() ? v.keys[i] : std::string_view());
                out->push_back(':');
                write_value(out, v.items[i]);
            }
            out->push_back('}');
            return;
    }
}

}  // namespace

bool json_parse(std::string_view text, Json* out, std::string* error) {
    // `out` is reset before reading and again on failure, so a failed parse never leaves a partial
    // tree. `error` may be null.
    Reader reader{text, 0, {}};
    *out = Json{};
    bool ok = reader.value(out, 0);
    if (ok) {
        reader.blanks();
        // Trailing whitespace is accepted, but any other byte after the value fails the whole
        // parse.
        if (reader.at != text.size()) ok = reader.fail("text after the value");
    }
    if (!ok) {
        *out = Json{};
        if (error) *error = reader.error;
    }
    return ok;
}

std::string json_write(const Json& value) {
    std::string out;
    write_value(&out, value);
    return out;
}

Json json_null() { return Json{}; }
Json json_bool(bool value) {
    Json v;
    v.type = JSON_BOOL;
    v.boolean = value;
    return v;
}
Json json_number(double value) {
    Json v;
    v.type = JSON_NUMBER;
    v.number = value;
    return v;
}
Json json_string(std::string value) {
    Json v;
    v.type = JSON_STRING;
    v.string = std::move(value);
    return v;
}
Json json_array() {
    Json v;
    v.type = JSON_ARRAY;
    return v;
}
Json json_object() {
    Json v;
    v.type = JSON_OBJECT;
    return v;
}

// A linear search. Replacing a member keeps its position. The returned reference points into
// object->items, so a later insertion into that vector can invalidate it.
Json& json_set(Json* object, std::string_view key, Json value) {
    for (size_t i = 0; i < object->keys.size(); ++i)
        if (object->keys[i] == key) return object->items[i] = std::move(value);
    object->keys.emplace_back(key);
    object->items.push_back(std::move(value));
    return object->items.back();
}

Json& json_push(Json* array, Json value) {
    array->items.push_back(std::move(value));
    return array->items.back();
}

const Json* json_get(const Json* value, std::string_view key) {
    // Accepting a null `value` lets calls chain, as in json_get(json_get(p, "a"), "b"), which
    // gives null when any level is missing.
    if (!value || value->type != JSON_OBJECT) return nullptr;
    for (size_t i = 0; i < value->keys.size(); ++i)
        if (value->keys[i] == key) return &value->items[i];
    return nullptr;
}

std::string json_get_string(const Json* value, std::string_view key, std::string otherwise) {
    const Json* v = json_get(value, key);
    return v && v->type == JSON_STRING ? v->string : otherwise;
}

int64_t json_get_int(const Json* value, std::string_view key, int64_t otherwise) {
    const Json* v = json_get(value, key);
    // Beyond what a position or version can be: refused rather than overflowed.
    if (!v || v->type != JSON_NUMBER || !(std::fabs(v->number) < JSON_EXACT_INTEGER)) return otherwise;
    return int64_t(v->number);
}

bool json_get_bool(const Json* value, std::string_view key, bool otherwise) {
    const Json* v = json_get(value, key);
    return v && v->type == JSON_BOOL ? v->boolean : otherwise;
}
