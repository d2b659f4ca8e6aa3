// The language server's JSON: a table of texts read and written back (or
// refused with the place they go wrong), escapes and UTF-8 both ways, and
// the nesting limit that keeps hostile input from exhausting the stack.
// Depends on: tools/tavtool/lsp/json.
#include <gtest/gtest.h>

#include <string>

#include "lsp/json.h"

namespace {

struct RoundTrip {
    const char* text;
    const char* written;   // null: refused
};

// Each text is parsed and written back; the expected forms show the writer's normal form. 3e2
// comes back as 300, an escaped slash comes back bare, and a surrogate pair becomes one four-byte
// UTF-8 character. A lone high surrogate becomes U+FFFD (EF BF BD). 9007199254740993 is 2^53+1,
// which a double cannot hold, so it is written as 2^53.
TEST(LspJson, ReadsAndWritesBack) {
    const RoundTrip cases[] = {
        {R"({"a":1,"b":[true,false,null],"c":"x"})", R"({"a":1,"b":[true,false,null],"c":"x"})"},
        {" \r\n\t[ 1 , -2.5 , 3e2 , 0 ] ", "[1,-2.5,300,0]"},
        {R"("tab\tquote\"slash\/back\\")", R"("tab\tquote\"slash/back\\")"},
        {R"("\u00e9\u20ac\ud83d\ude00")", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {R"("\ud83d alone")", "\"\xEF\xBF\xBD alone\""},
        {R"({"id":9007199254740993})", R"({"id":9007199254740992})"},
        {"{}", "{}"},
        {"[]", "[]"},
        {"", nullptr},
        {"{", nullptr},
        {R"({"a" 1})", nullptr},
        {R"({"a":1,})", nullptr},
        {"[1 2]", nullptr},
        {"01", nullptr},
        {"1.", nullptr},
        {"-", nullptr},
        {"tru", nullptr},
        {"\"open", nullptr},
        {"\"a\nb\"", nullptr},
        {R"("\x")", nullptr},
        {R"("\u12G4")", nullptr},
        {"{} {}", nullptr},
        {"nul", nullptr},
    };
    for (const RoundTrip& c : cases) {
        Json v;
        std::string error;
        const bool ok = json_parse(c.text, &v, &error);
        // A refused text must also give an error that names the byte offset where parsing failed.
        if (!c.written) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_NE(error.find("at byte"), std::string::npos) << c.text << ": " << error;
            continue;
        }
        ASSERT_TRUE(ok) << c.text << ": " << error;
        EXPECT_EQ(json_write(v), c.written) << c.text;
    }
}

TEST(LspJson, WritesOnlyValidUtf8AndEscapedControls) {
    Json s = json_string(std::string("a\x01\x7F\xFF\xC3(\xE2\x82\xAC\n", 10));
    EXPECT_EQ(json_write(s), "\"a\\u0001\\u007f\xEF\xBF\xBD\xEF\xBF\xBD(\xE2\x82\xAC\\n\"");
    Json back;
    ASSERT_TRUE(json_parse(json_write(s), &back, nullptr));
    // Infinity has no JSON spelling, so the writer emits null.
    EXPECT_EQ(json_write(json_number(1.0 / 0.0)), "null");
}

// Exactly JSON_MAX_DEPTH nested arrays are accepted. 100000 levels must be refused with a message
// rather than recursing that deep.
TEST(LspJson, RefusesNestingPastTheLimit) {
    const std::string deep_ok = std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']');
    Json v;
    EXPECT_TRUE(json_parse(deep_ok, &v, nullptr));
    const std::string too_deep = std::string(100000, '[') + std::string(100000, ']');
    std::string error;
    EXPECT_FALSE(json_parse(too_deep, &v, &error));
    EXPECT_NE(error.find("nested too deep"), std::string::npos);
}

// json_get_int falls back to its default when the member is a string or too big for an int
// (1e300). json_get on a number yields null. A second json_set with the same key replaces the
// value instead of adding a member.
TEST(LspJson, MembersByName) {
    Json v;
    ASSERT_TRUE(json_parse(R"({"p":{"line":3,"name":"x","on":true,"big":1e300}})", &v, nullptr));
    const Json* p = json_get(&v, "p");
    EXPECT_EQ(json_get_int(p, "line"), 3);
    EXPECT_EQ(json_get_int(p, "name", -1), -1);
    EXPECT_EQ(json_get_int(p, "big", -1), -1);
    EXPECT_EQ(json_get_string(p, "name"), "x");
    EXPECT_TRUE(json_get_bool(p, "on"));
    EXPECT_EQ(json_get(p, "missing"), nullptr);
    EXPECT_EQ(json_get(json_get(p, "line"), "x"), nullptr);
    Json o = json_object();
    json_set(&o, "k", json_number(1));
    json_set(&o, "k", json_number(2));
    EXPECT_EQ(json_write(o), R"({"k":2})");
}

}  // namespace
