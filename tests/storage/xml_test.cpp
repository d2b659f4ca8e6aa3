// XML parser tests: the tree the state machine builds for the forms documents
// use, the forgiving rules for odd input, truncated input that must not read
// past the end, the trace (the same tree, the places it records), entity
// decoding and the attribute readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "storage/xml.h"

namespace {

// Owns a parsed tree for the length of a test.
struct Tree {
    // The root is the document node, whose name is null; parsed elements hang below it.
    XmlNode* root;
    explicit Tree(const char* text) : root(xml_parse(text)) {}
    explicit Tree(const std::string& text) : root(xml_parse(text.c_str())) {}
    ~Tree() { xml_free(root); }
    XmlNode* first() const { return root->first_child; }
};

// Counts direct children only, by following next links.
int child_count(const XmlNode* node) {
    int n = 0;
    for (const XmlNode* c = node->first_child; c; c = c->next) ++n;
    return n;
}

}  // namespace

TEST(Xml, EmptyTextGivesBareDocumentNode) {
    Tree t("");
    ASSERT_NE(t.root, nullptr);
    // Even for empty text, the document node has no name, no children, no attributes and no
    // parent.
    EXPECT_EQ(t.root->name, nullptr);
    EXPECT_EQ(t.root->first_child, nullptr);
    EXPECT_EQ(t.root->attribute_count, 0);
    EXPECT_EQ(t.root->parent, nullptr);
}

TEST(Xml, DeclarationThenEmptyElement) {
    Tree t("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>");
    ASSERT_NE(t.first(), nullptr);
    EXPECT_STREQ(t.first()->name, "a");
    EXPECT_EQ(t.first()->attribute_count, 0);
    EXPECT_EQ(t.first()->next, nullptr);
    // Top-level elements have the document node as their parent.
    EXPECT_EQ(t.first()->parent, t.root);
}

TEST(Xml, CommentSkippedAndTextAroundChildrenDropped) {
    Tree t("<a><!-- a <c> in a comment --><b>t</b>x</a>");
    XmlNode* a = t.first();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "a");
    // Text between or after child elements is dropped, so a keeps no text; only the leaf b keeps
    // "t".
    EXPECT_EQ(a->text, nullptr);
    ASSERT_EQ(child_count(a), 1);
    EXPECT_STREQ(a->first_child->name, "b");
    EXPECT_STREQ(a->first_child->text, "t");
    EXPECT_EQ(a->first_child->parent, a);
}

TEST(Xml, DoubleQuotedValuesOnlyAndFirstDuplicateWins) {
    Tree t("<a x=\"1\" z=\"\" x=\"3\" y='2'/>");
    XmlNode* a = t.first();
    // All four attributes are kept in document order, including the duplicate x.
    ASSERT_EQ(a->attribute_count, 4);
    EXPECT_STREQ(a->attributes[0].name, "x");
    EXPECT_STREQ(a->attributes[0].value, "1");
    EXPECT_STREQ(a->attributes[2].value, "3");
    EXPECT_STREQ(a->attributes[3].name, "y");
    // A single-quoted value is read as a null value, not "2".
    EXPECT_EQ(a->attributes[3].value, nullptr);
    // The lookup returns the first match, so the second x ("3") is never reached through
    // xml_attribute.
    EXPECT_STREQ(xml_attribute(a, "x"), "1");
    EXPECT_EQ(xml_attribute(a, "y"), nullptr);
    // An empty double-quoted value is "", unlike the null left by single quotes.
    EXPECT_STREQ(xml_attribute(a, "z"), "");
    EXPECT_EQ(xml_attribute(a, "w"), nullptr);
    EXPECT_EQ(xml_attribute(a, "X"), nullptr);  // case-sensitive
}

TEST(Xml, RawSubstringsAreKept) {
    Tree t("<a name =\" v &amp; \">  &lt;b&gt; </a>");
    XmlNode* a = t.first();
    ASSERT_EQ(a->attribute_count, 1);
    // Names, values and text are kept as raw substrings: nothing is trimmed and no entity is
    // decoded.
    EXPECT_STREQ(a->attributes[0].name, "name ");  // space before '=' belongs to the name
    EXPECT_STREQ(a->attributes[0].value, " v &amp; ");
    EXPECT_STREQ(a->text, "  &lt;b&gt; ");
}

TEST(Xml, TreeLinksForSiblingsAndNesting) {
    Tree t("<r><s><e1 a=\"1\"/><e2>5</e2></s><t/></r><second/>");
    XmlNode* r = t.first();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->next, nullptr);
    EXPECT_STREQ(r->next->name, "second");
    EXPECT_EQ(r->next->parent, t.root);
    XmlNode* s = r->first_child;
    ASSERT_STREQ(s->name, "s");
    ASSERT_STREQ(s->next->name, "t");
    EXPECT_EQ(s->next->parent, r);
    EXPECT_EQ(s->next->next, nullptr);
    XmlNode* e1 = s->first_child;
    ASSERT_STREQ(e1->name, "e1");
    ASSERT_STREQ(e1->next->name, "e2");
    EXPECT_STREQ(e1->next->text, "5");
    EXPECT_EQ(e1->next->parent, s);
    EXPECT_EQ(xml_text_int(e1->next), 5);
}

TEST(Xml, TagEndersInsideValuesTextAndComments) {
    // A '>' in a quoted value ends the tag; "/>" anywhere ends the element.
    {
        Tree t("<a x=\"1>2\"><b/></a>");
        // The '>' inside the quotes ends the tag. The value is left null, and what follows becomes
        // a's content, so b is a's child.
        EXPECT_EQ(t.first()->attributes[0].value, nullptr);
        EXPECT_STREQ(t.first()->first_child->name, "b");
    }
    {
        Tree t("<a><!-- x/><b/>--></a>");
        XmlNode* a = t.first();
        // The "/>" inside the comment closes a. b then becomes a's sibling, and the trailing
        // "--></a>" does not reopen a.
        EXPECT_EQ(a->first_child, nullptr);
        ASSERT_NE(a->next, nullptr);
        EXPECT_STREQ(a->next->name, "b");
    }
    {
        // Tab, newline and carriage return separate like spaces do.
        Tree t("<a\tx=\"1\"\n\r/><b>");
        EXPECT_STREQ(t.first()->name, "a");
        EXPECT_STREQ(xml_attribute(t.first(), "x"), "1");
        EXPECT_STREQ(t.first()->next->name, "b");
    }
}

TEST(Xml, HighBytesAreNotWhiteSpace) {
    Tree t("<a\xA0\x85z x=\"\xFF\"/>");
    // Bytes above 0x7F are never white space here, so 0xA0 and 0x85 stay inside the name.
    EXPECT_STREQ(t.first()->name, "a\xA0\x85z");
    EXPECT_STREQ(xml_attribute(t.first(), "x"), "\xFF");
}

TEST(Xml, StrayEndTagsNeverLeaveTheDocument) {
    // Unbalanced end tags at the top level keep later elements in the tree.
    for (const char* text : {"<a/></x></y><b/>", "</x></y><a/><b/>", "/><a/><b/>",
                             "<a></a></x><b></b></y></z>"}) {
        // In each text, stray end tags or a "/>" at the top level leave the parser at the document
        // node, never above it.
        Tree t(text);
        XmlNode* a = t.first();
        ASSERT_NE(a, nullptr) << text;
        EXPECT_STREQ(a->name, "a") << text;
        ASSERT_NE(a->next, nullptr) << text;
        EXPECT_STREQ(a->next->name, "b") << text;
        EXPECT_EQ(a->next->parent, t.root) << text;
        EXPECT_EQ(a->next->next, nullptr) << text;
    }
}

TEST(Xml, TruncatedAndOddInputStaysInBounds) {
    // Each text is copied into a buffer of exactly its length + 1 so that a
    // read past the terminating zero is caught by the address sanitizer.
    const char* cases[] = {
        "<", "<a", "<a ", "<a x", "<a x=", "<a x=\"", "<a x=\"1", "<a x=\"1\"", "<a/", "<a>",
        "<a>text", "<a><b", "</", "</a", "<?", "<?x", "<!", "<!-", "<!--", "<!-- c", "<!-- c -",
        "<!-- c --", "-", "--", "/", "a/", "\"", "=", ">", "<a>-->", "< />", "<>", "</>", "<a x=\"1>",
        "<a><!-- -->", "<a>x</", "<a/></", "<!DOCTYPE a><a/>", "<a><![CDATA[x]]></a>",
    };
    for (const char* text : cases) {
        const size_t length = std::strlen(text);
        // The heap copy is exactly the text's size, so any read past the zero leaves the
        // allocation.
        char* exact = static_cast<char*>(std::malloc(length + 1));
        std::memcpy(exact, text, length + 1);
        XmlNode* root = xml_parse(exact);
        ASSERT_NE(root, nullptr) << text;
        // Whatever the input, the root is still the nameless document node.
        EXPECT_EQ(root->name, nullptr) << text;
        xml_free(root);
        std::free(exact);
    }
    {
        Tree t("<a x=\"1");
        ASSERT_EQ(t.first()->attribute_count, 1);
        // An unterminated value leaves an attribute whose value is null.
        EXPECT_EQ(t.first()->attributes[0].value, nullptr);
    }
    {
        Tree t("<a>text");
        // Text is kept only when an end tag closes the element.
        EXPECT_EQ(t.first()->text, nullptr);  // no end tag, no text
    }
}

TEST(Xml, DeepNestingParsesAndFrees) {
    std::string text;
    // 200000 unclosed opening tags make a chain that deep. Both the parse and xml_free in the
    // destructor must handle it.
    for (int i = 0; i < 200000; ++i) text += "<a>";
    Tree t(text);
    int depth = 0;
    for (const XmlNode* n = t.first(); n; n = n->first_child) ++depth;
    EXPECT_EQ(depth, 200000);
}

TEST(Xml, UnescapeDecodesOnlyLessAndGreater) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"&lt;b&gt;", "<b>"},
        {"a &amp;&lt;&gt&gt;", "a &amp;<&gt>"},
        {"&lt", "&lt"},
        {"&", "&"},
        {"x &&lt;&lt;", "x &<<"},
        {"", ""},
        {"if (a &lt; b) c = d&gt;&gt;1;", "if (a < b) c = d>>1;"},
    };
    for (const Case& c : cases) {
        std::string buffer = c.in;
        // Decodes in place, so the string can only shrink.
        xml_unescape(buffer.data());
        EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
    }
    Tree t("<a>&lt;x&gt;</a>");
    // The parse leaves entities raw: "&lt;x&gt;" is 9 bytes until unescaped.
    EXPECT_EQ(std::strlen(t.first()->text), 9u);
    xml_unescape(t.first()->text);
    EXPECT_STREQ(t.first()->text, "<x>");
}

TEST(Xml, AttributeReaders) {
    Tree t("<a i=\"-12abc\" f=\"2.5\" big=\"4294967297\" n=\"name\" "
           "long=\"0123456789012345678901234567890123456789\" q='1'>7.25</a>");
    XmlNode* a = t.first();
    // The leading number is read and the rest ignored: "-12abc" gives -12.
    EXPECT_EQ(xml_attr_int(a, "i"), -12);
    EXPECT_EQ(xml_attr_int(a, "missing"), 0);
    EXPECT_EQ(xml_attr_int(a, "q"), 0);  // null value reads as 0
    // 4294967297 is 2^32 + 1, so narrowing it to 32 bits leaves 1.
    EXPECT_EQ(xml_attr_int(a, "big"), 1);  // narrowed to 32 bits
    EXPECT_FLOAT_EQ(xml_attr_float(a, "f"), 2.5f);
    EXPECT_FLOAT_EQ(xml_attr_float(a, "missing"), 0.0f);
    EXPECT_FLOAT_EQ(xml_text_float(a), 7.25f);
    EXPECT_EQ(xml_text_int(t.root), 0);

    char name[32];
    // Pre-filled with 'z' so that the checks below prove every byte was written.
    std::memset(name, 'z', sizeof name);
    xml_attr_name32(a, "n", name);
    EXPECT_STREQ(name, "name");
    // A short name is zero-padded through all 32 bytes.
    for (size_t i = 4; i < sizeof name; ++i) EXPECT_EQ(name[i], 0);
    xml_attr_name32(a, "long", name);
    // A longer value is cut to exactly 32 bytes, with no terminating zero.
    EXPECT_EQ(std::memcmp(name, "01234567890123456789012345678901", 32), 0);
    xml_attr_name32(a, "missing", name);
    // A missing attribute clears the whole buffer.
    for (char c : name) EXPECT_EQ(c, 0);
}

TEST(Xml, ScrambledMarkupKeepsATree) {
    // Short strings over the bytes the state machine reacts to; run under the
    // address sanitizer this shows that no input reads or writes out of bounds.
    const char alphabet[] = "<>/!?-=\"' a\t";
    // A fixed seed with a linear congruential step keeps every run the same.
    uint32_t seed = 12345;
    for (int round = 0; round < 20000; ++round) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte mod 24 gives lengths 0..23.
        const size_t length = (seed >> 24) % 24;
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // sizeof alphabet - 1 leaves out the terminating zero, so 12 bytes are drawn from.
            text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        char* exact = static_cast<char*>(std::malloc(text.size() + 1));
        std::memcpy(exact, text.c_str(), text.size() + 1);
        XmlNode* root = xml_parse(exact);
        ASSERT_NE(root, nullptr) << text;
        // The document node never gets siblings, and every top-level node's parent is the document
        // node.
        ASSERT_EQ(root->next, nullptr) << text;
        for (const XmlNode* n = root->first_child; n; n = n->next) ASSERT_EQ(n->parent, root) << text;
        xml_free(root);
        std::free(exact);
    }
}

TEST(Xml, ManyAttributesAndTopLevelElementsKeepTheirOrder) {
    // The attribute array and the top-level list grow as the parse goes; every
    // entry must land in document order whatever the growth steps are.
    constexpr int COUNT = 5000;
    std::string element = "<e";
    // Attributes a0..a4999 with values 0, 3, 6 and so on up to 14997.
    for (int i = 0; i < COUNT; ++i) element += " a" + std::to_string(i) + "=\"" + std::to_string(i * 3) + "\"";
    element += "/>";
    Tree many(element);
    ASSERT_NE(many.first(), nullptr);
    ASSERT_EQ(many.first()->attribute_count, COUNT);
    for (int i = 0; i < COUNT; ++i) {
        EXPECT_EQ(std::string(many.first()->attributes[i].name), "a" + std::to_string(i));
        EXPECT_EQ(std::string(many.first()->attributes[i].value), std::to_string(i * 3));
    }
    // The lookup reaches the last attribute: 4999 * 3 = 14997.
    EXPECT_EQ(xml_attr_int(many.first(), "a4999"), 4999 * 3);

    // Stray end tags return to the document before each element, so each one
    // is appended to the top-level list; mixed with siblings added after an
    // element closes.
    std::string top;
    // When i % 3 is nonzero a stray "</x>" follows the element; otherwise the next element follows
    // it directly.
    for (int i = 0; i < COUNT; ++i) top += "<t" + std::to_string(i) + "/>" + (i % 3 ? "</x>" : "");
    Tree tops(top);
    int i = 0;
    for (const XmlNode* n = tops.first(); n; n = n->next, ++i) {
        ASSERT_LT(i, COUNT);
        EXPECT_EQ(std::string(n->name), "t" + std::to_string(i));
        EXPECT_EQ(n->parent, tops.root);
    }
    // All 5000 elements, in order and with no extras.
    EXPECT_EQ(i, COUNT);
}

namespace {

std::string read_source_file(const char* relative) {
    // A file that cannot be opened reads as an empty string; the size check in the trace test
    // catches that for demo.xml.
    std::ifstream in(std::string(TAV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Both trees the same, node for node (walked without recursion).
void expect_same_tree(const XmlNode* a, const XmlNode* b, const std::string& where) {
    // An explicit stack instead of recursion, since parsed trees can be very deep. A failed ASSERT
    // returns only from this helper.
    std::vector<std::pair<const XmlNode*, const XmlNode*>> pending{{a, b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // Presence is compared first, so two null names (document nodes) match.
        ASSERT_EQ(x->name == nullptr, y->name == nullptr) << where;
        if (x->name) {
            ASSERT_STREQ(x->name, y->name) << where;
        }
        ASSERT_EQ(x->text == nullptr, y->text == nullptr) << where;
        if (x->text) {
            ASSERT_STREQ(x->text, y->text) << where;
        }
        ASSERT_EQ(x->attribute_count, y->attribute_count) << where;
        for (int32_t i = 0; i < x->attribute_count; ++i) {
            ASSERT_STREQ(x->attributes[i].name, y->attributes[i].name) << where;
            ASSERT_EQ(x->attributes[i].value == nullptr, y->attributes[i].value == nullptr) << where;
            if (x->attributes[i].value) {
                ASSERT_STREQ(x->attributes[i].value, y->attributes[i].value) << where;
            }
        }
        const XmlNode* cx = x->first_child;
        const XmlNode* cy = y->first_child;
        // Children are paired in order until the shorter list ends. The next check fails if the
        // other list still has nodes.
        for (; cx && cy; cx = cx->next, cy = cy->next) pending.push_back({cx, cy});
        ASSERT_EQ(cx == nullptr, cy == nullptr) << where;
    }
}

// The first event of that code (and node name, when given).
const XmlTraceEvent* find_event(const XmlTrace& trace, XmlTraceCode code, const char* node_name = nullptr) {
    for (const XmlTraceEvent& e : trace.events) {
        if (e.code != code) continue;
        // With a name filter, events with no node or with the nameless document node are skipped.
        if (node_name && !(e.node && e.node->name && std::strcmp(e.node->name, node_name) == 0)) continue;
        return &e;
    }
    return nullptr;
}

}  // namespace

TEST(XmlTrace, BuildsTheSameTreeAsTheUntracedParse) {
    const std::vector<std::string> texts = {
        read_source_file("content/demo.xml"),
        read_source_file("content/loading.xml"),
        "<?xml version=\"1.0\"?><a x=\"1\" y='2'><!-- c <d/> --><b>t</b>x</a><e/>",
        "<a><b><c></a></b>text<d z = \"1\" w=\"a>b\"/></c>",
        "</x><a>1<!-- n -->2</a></a></a><b/><c>",
        "<a x=1 y=\"2\"><b/>/><c>&lt;</c></a>",
        "< a><!-- open",
        "<a x=\"1/>\"/><b>",
    };
    // Guards that content/demo.xml was actually read, not an empty string.
    ASSERT_GT(texts[0].size(), 1000u);
    for (const std::string& text : texts) {
        XmlTrace trace;
        Tree plain(text);
        // Same text, now with a trace; the tree must come out identical to the untraced one.
        XmlNode* traced = xml_parse(text.c_str(), &trace);
        expect_same_tree(plain.root, traced, text.substr(0, 40));
        EXPECT_FALSE(trace.events.empty()) << text.substr(0, 40);
        // An offset may equal the text size (the end) but never go beyond it.
        for (const XmlTraceEvent& e : trace.events) EXPECT_LE(e.offset, text.size()) << text.substr(0, 40);
        xml_free(traced);
    }
}

TEST(XmlTrace, RecordsWhereElementsAttributesValuesAndTextsBegin) {
    const std::string text = "<a>\n  <b x=\"1\"/>\n\t<c y=\"\xC3\xA9\" z=\"2\">t</c>\n</a>";
    XmlTrace trace;
    XmlNode* root = xml_parse(text.c_str(), &trace);
    const XmlNode* a = root->first_child;
    const XmlNode* b = a->first_child;
    const XmlNode* c = b->next;
    // Finds an event by code, node and attribute index; -1 stands for an event on the element
    // itself.
    auto offset_of = [&](XmlTraceCode code, const XmlNode* node, int32_t attribute = -1) -> size_t {
        for (const XmlTraceEvent& e : trace.events)
            if (e.code == code && e.node == node && e.attribute == attribute) return e.offset;
        ADD_FAILURE() << "no event " << int(code);
        return 0;
    };
    // An element's event lies at its '<'.
    EXPECT_EQ(offset_of(XML_TRACE_ELEMENT, a), 0u);
    EXPECT_EQ(offset_of(XML_TRACE_ELEMENT, b), text.find("<b"));
    EXPECT_EQ(offset_of(XML_TRACE_ATTRIBUTE, b, 0), text.find("x="));
    // A value's event lies just inside the opening quote: past x, '=' and '"', hence + 3.
    EXPECT_EQ(offset_of(XML_TRACE_VALUE, b, 0), text.find("x=") + 3);
    EXPECT_EQ(offset_of(XML_TRACE_ELEMENT, c), text.find("<c"));
    EXPECT_EQ(offset_of(XML_TRACE_ATTRIBUTE, c, 1), text.find("z="));
    EXPECT_EQ(offset_of(XML_TRACE_VALUE, c, 0), text.find("y=") + 3);
    // A text's event lies just after the '>' of its element.
    EXPECT_EQ(offset_of(XML_TRACE_TEXT, c), text.find(">t<") + 1);
    EXPECT_EQ(offset_of(XML_TRACE_END_TAG, c), text.find("</c>"));
    EXPECT_EQ(offset_of(XML_TRACE_END_TAG, a), text.find("</a>"));
    // Only the white space around b and c is dropped.
    for (const XmlTraceEvent& e : trace.events)
        if (e.code == XML_TRACE_DROPPED) {
            // Each dropped span runs from its offset to the first character that is not white
            // space, so only white space was dropped.
            EXPECT_EQ(text.find_first_not_of(" \t\n", e.offset), e.end) << e.offset;
        }
    xml_free(root);
}

TEST(XmlTrace, MarksTheStepsThatReadOtherwiseThanTheyLook) {
    struct Case {
        const char* text;
        XmlTraceCode code;
        const char* at;           // the event's offset: where this text begins
        const char* node;         // the event's node name (null: the document node or none)
        int32_t attribute;
    };
    // Each case pairs an input that reads otherwise than it looks with where its event lies. An
    // empty "at" means the event is at the text's end.
    const Case cases[] = {
        {"<a><!-- x/> --></a>", XML_TRACE_SLASH_IN_COMMENT, "/> --", "a", -1},
        {"<a>1/></a>", XML_TRACE_SLASH_IN_TEXT, "/></a>", "a", -1},
        {"<a x=\"1/>\"/>", XML_TRACE_SLASH_IN_VALUE, "/>\"", "a", 0},
        {"<a y=\"0\" x=\"1>2\"/>", XML_TRACE_GT_IN_VALUE, ">2", "a", 1},
        {"<a x='1'/>", XML_TRACE_UNQUOTED, "'1'", "a", 0},
        {"<a x=1/>", XML_TRACE_UNQUOTED, "1/>", "a", 0},
        {"<a>< b/></a>", XML_TRACE_SPACE_AFTER_LT, " b/>", "b", -1},
        {"<a><b>\n</a>", XML_TRACE_END_TAG, "</a>", "b", -1},
        {"<a>\n<b>", XML_TRACE_UNCLOSED, "", "b", -1},
        {"<a>\n<!-- open", XML_TRACE_OPEN_COMMENT, "<!-- open", "a", -1},
        {"<a/>tail<b/>", XML_TRACE_DROPPED, "tail", nullptr, -1},
        {"<a><b/>x<c/></a>", XML_TRACE_DROPPED, "x<c", "a", -1},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        XmlTrace trace;
        XmlNode* root = xml_parse(c.text, &trace);
        const XmlTraceEvent* e = find_event(trace, c.code, c.node);
        ASSERT_NE(e, nullptr) << c.text;
        const size_t at = *c.at ? text.find(c.at) : text.size();
        EXPECT_EQ(e->offset, at) << c.text;
        EXPECT_EQ(e->attribute, c.attribute) << c.text;
        if (!c.node) {
            // A case with no node name wants an event on the document node or on no node at all.
            EXPECT_TRUE(!e->node || !e->node->parent) << c.text;
        }
        xml_free(root);
    }
    // A plain document has none of them.
    XmlTrace clean;
    XmlNode* root = xml_parse("<?xml version=\"1.0\"?>\n<!-- c -->\n<a x=\"1\"><b>t</b></a>\n", &clean);
    for (const XmlTraceEvent& e : clean.events)
        EXPECT_TRUE(e.code <= XML_TRACE_DROPPED) << int(e.code) << " at " << e.offset;
    xml_free(root);
}

// Where each element ends: an end tag or a "/>" closes it, once, wherever the
// parser reads the "/>" as closing it (in a tag, a text, a comment, a value).
TEST(XmlTrace, EachElementIsClosedOnce) {
    // In "<a></a/>", a is already closed and the "/>" closes nothing. In "tail/>", the "/>" at the
    // top level closes nothing.
    const struct {
        const char* text;
        const char* empty_ends;   // the elements a "/>" closes, in order
    } cases[] = {
        {"<a><b x=\"1\"/><c></c><d/></a>", "bd"},
        {"<a x=\"1/>\"/>", "a"},
        {"<a>1/></a>", "a"},
        {"<a><!-- x/> --></a>", "a"},
        {"<a><?pi/></a>", "a"},
        {"<a></a/>", ""},
        {"<a/>tail/><b/>", "ab"},
    };
    for (const auto& c : cases) {
        XmlTrace trace;
        XmlNode* root = xml_parse(c.text, &trace);
        std::map<const XmlNode*, int> closes;
        std::string empty_ends;
        for (const XmlTraceEvent& e : trace.events) {
            if (e.code == XML_TRACE_EMPTY_END) {
                empty_ends += e.node->name;
                // An EMPTY_END event's offset points at the "/>" itself.
                EXPECT_EQ(std::string(c.text).compare(e.offset, 2, "/>"), 0) << c.text;
            }
            // End tags and "/>" are counted per element (the document node is left out), and each
            // element must be closed exactly once.
            if ((e.code == XML_TRACE_EMPTY_END || e.code == XML_TRACE_END_TAG) && e.node && e.node->parent) ++closes[e.node];
        }
        EXPECT_EQ(empty_ends, c.empty_ends) << c.text;
        for (const auto& [node, count] : closes) EXPECT_EQ(count, 1) << c.text << ": " << node->name;
        xml_free(root);
    }
}

TEST(XmlTrace, DeepNestingIsTracedWithoutRecursion) {
    std::string text;
    // 300000 opening tags with an attribute and none closed.
    for (int i = 0; i < 300000; ++i) text += "<a x=\"1\">";
    XmlTrace trace;
    XmlNode* root = xml_parse(text.c_str(), &trace);
    const XmlTraceEvent* unclosed = find_event(trace, XML_TRACE_UNCLOSED);
    ASSERT_NE(unclosed, nullptr);
    // The first UNCLOSED event is for the innermost element, which has no child.
    EXPECT_EQ(unclosed->node->first_child, nullptr);   // the innermost element
    xml_free(root);
}
