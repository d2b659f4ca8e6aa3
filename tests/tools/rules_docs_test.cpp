// The document rules written out: docs/reference.md, docs/demo.xsd and
// fuzz/documents.dict are what the tables give today (and what `tavtool check
// --rules` prints); the schema accepts the sample's documents and xmllint
// rejects with it an unknown element, a misspelled attribute, a missing
// needed attribute, an unknown element among a taught section's (a
// "Materail" among the Materials, a Track25 in the Timeline) while other
// section names stay open; the fuzzing dictionary holds the names and the part
// markers. And the handlers restate no name: no string literal of their
// sources is a name or word of the tables.
// Depends on: tools/tavtool/rules_docs, the tavtool binary, xmllint
// (libxml2-utils), content/, fuzz/fuzz_parts.h, src/ (the handlers' sources),
// tests/support (temp_dir).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_parts.h"
#include "checker/rules_docs.h"
#include "loader/loader.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Root of the source tree, taken from the build. Every committed file read below is resolved
// against it.
const fs::path SOURCE = TAV_SOURCE_DIR;

// Binary read, so the committed files are compared with the generators byte for byte. A missing
// file reads as empty and fails the comparison.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces only the first match. If the anchor is absent, it records a non-fatal failure naming
// that anchor and returns the text unchanged, so a drifted sample shows up here rather than as an
// unmodified document passing or failing for the wrong reason.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The committed copies must equal what the in-process generators produce now, so any change to the
// tables forces regenerating them.
TEST(RulesDocs, ReferenceSchemaAndDictionaryAreUpToDate) {
    const char* fix = "out of date: run scripts/make-reference and commit the result";
    EXPECT_EQ(read_file(SOURCE / "docs" / "reference.md"), rules_reference_markdown()) << "docs/reference.md is " << fix;
    EXPECT_EQ(read_file(SOURCE / "docs" / "demo.xsd"), rules_schema_xsd()) << "docs/demo.xsd is " << fix;
    EXPECT_EQ(read_file(SOURCE / "fuzz" / "documents.dict"), rules_fuzz_dictionary())
        << "fuzz/documents.dict is " << fix;
}

// The tool's printed text for each format must match the same generators exactly.
TEST(RulesDocs, CheckPrintsEachFormat) {
    const struct {
        const char* format;
        std::string expected;
    } formats[] = {{"md", rules_reference_markdown()}, {"xsd", rules_schema_xsd()}, {"dict", rules_fuzz_dictionary()}};
    for (const auto& f : formats) {
        std::string out;
        EXPECT_EQ(run_command(std::string(TAV_TAVTOOL_PATH) + " check --rules " + f.format, &out), 0) << f.format;
        EXPECT_EQ(out, f.expected) << f.format;
    }
    std::string out;
    // An unknown format and a check without --rules must both end with a nonzero status.
    EXPECT_NE(run_command(std::string(TAV_TAVTOOL_PATH) + " check --rules html", &out, true), 0) << out;
    EXPECT_NE(run_command(std::string(TAV_TAVTOOL_PATH) + " check", &out, true), 0) << out;
}

TEST(RulesDocs, ReferenceNamesEveryElementWithItsLimits) {
    const std::string md = rules_reference_markdown();
    // Spot checks that sections, value fields, the u1..u24 range, count limits, handle notes and
    // size words reach the reference.
    for (const char* part : {"### Layer", "### Track", "### Material", "### value", "### clip", "`u1` .. `u24`",
                             "up to 16; more are ignored", "exactly 87", "up to 255; more are dropped",
                             "[Variable](#variable) handle, defined before this element", "`512x512`"})
        EXPECT_NE(md.find(part), std::string::npos) << part;
}

// xmllint with the schema; its exit status (0: valid) and what it said.
int validate(const fs::path& document, std::string* said) {
    // Both paths are single-quoted for the shell. xmllint exits 0 only when the document validates
    // against the schema.
    return run_command("xmllint --noout --schema '" + (SOURCE / "docs" / "demo.xsd").string() + "' '" + document.string() +
                           "'",
                       said, true);
}

TEST(RulesSchema, AcceptsTheSampleDocuments) {
    for (const char* name : {"demo.xml", "loading.xml"}) {
        std::string said;
        EXPECT_EQ(validate(SOURCE / "content" / name, &said), 0) << name << "\n" << said;
    }
}

// Starts from the real sample, so each case differs from a known-valid document by one edit.
TEST(RulesSchema, TaughtSectionsHoldThePlayersElementsAndOtherNamesStayOpen) {
    const std::string demo = read_file(SOURCE / "content" / "demo.xml");
    ASSERT_FALSE(demo.empty());
    // A Materials section holding a Material and a Variable with all the attributes a Variable
    // needs, used both as it is and with a misspelled element.
    const std::string section = "<Materials><Material name=\"m\"><depth_test value=\"1\"/></Material>"
                                "<Variable name=\"v\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\"/></Materials>\n";
    const struct {
        const char* what;
        std::string document;
        const char* said;   // in xmllint's message; null: valid
    } cases[] = {
        {"a taught section with the player's elements", replaced(demo, "  <Images>", section + "  <Images>"), nullptr},
        {"a misspelled element among the Materials",
         replaced(demo, "  <Images>", replaced(section, "<Material name", "<Materail name") + "  <Images>"), "Materail"},
        {"a Track25 in the Timeline", replaced(demo, "</Timeline>", "<Track25/></Timeline>"), "Track25"},
        {"a Scene in the Timeline", replaced(demo, "</Timeline>", "<Scene name=\"s\"/></Timeline>"), "Scene"},
        {"a Music section inside the Images", replaced(demo, "  <Images>", "  <Images><Music/>"), "Music"},
        {"an unknown section name stays open",
         replaced(demo, "  <Images>", "<Stuff><Whatever/><Material name=\"m\"/></Stuff>\n  <Images>"), nullptr},
    };
    TempDir dir;
    // Each case overwrites the same file. A null expectation means the edited document must
    // validate, and the message check is skipped.
    for (const auto& c : cases) {
        const fs::path path = dir.file("sections.xml");
        std::ofstream(path, std::ios::binary) << c.document;
        std::string said;
        const int status = validate(path, &said);
        if (!c.said) {
            EXPECT_EQ(status, 0) << c.what << "\n" << said;
            continue;
        }
        // A rejection alone is not enough: the message must name the offending element, so a
        // failure for some unrelated reason still fails the test.
        EXPECT_NE(status, 0) << c.what;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << "\n" << said;
    }
}

// Each case makes one edit to the valid sample, so the named token is the only thing the schema
// can be rejecting.
TEST(RulesSchema, RejectsUnknownElementsMisspelledAndMissingAttributes) {
    const std::string demo = read_file(SOURCE / "content" / "demo.xml");
    ASSERT_FALSE(demo.empty());
    const struct {
        const char* what;
        std::string document;
        const char* said;   // in xmllint's message
    } cases[] = {
        {"unknown Material setting", replaced(demo, "<depth_test value=", "<depthtest value="), "depthtest"},
        {"unknown element in a Material", replaced(demo, "<wireframe value=\"0\"/>", "<wireframe value=\"0\"/><Ligth/>"),
         "Ligth"},
        {"misspelled attribute", replaced(demo, "<Model filename=", "<Model filname="), "filname"},
        {"missing needed attribute", replaced(demo, " loop_type=\"0\" loop_begin", " loop_begin"), "loop_type"},
        {"word the handler does not know", replaced(demo, "bpp=\"24\"", "bpp=\"16\""), "16"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const fs::path path = dir.file("broken.xml");
        std::ofstream(path, std::ios::binary) << c.document;
        std::string said;
        // Each case rewrites broken.xml, so only the current edit is validated.
        EXPECT_NE(validate(path, &said), 0) << c.what;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << "\n" << said;
    }
}

TEST(RulesDictionary, HoldsElementAttributeAndWordTokens) {
    // Tokens are written as they appear in the dictionary file: each entry is double-quoted, with
    // inner quotes backslash-escaped.
    const std::string dict = rules_fuzz_dictionary();
    for (const char* token : {"\"<Layer\"", "\"</Material>\"", "\"<Track1\"", "\"<Track24\"", "\"<Music\"",
                              "\"<Timeline\"", "\" loop_type=\\\"\"", "\" u1=\\\"\"", "\"\\\"dynamic\\\"\"",
                              "\"\\\"ortographic\\\"\"", "\"<fragment_shader\"", "\"<!--\"", "\"&lt;\""})
        EXPECT_NE(dict.find(token), std::string::npos) << token;
}

// The part markers the dictionary gives are those the multi-file targets split at.
TEST(RulesDictionary, HoldsThePartMarkers) {
    const std::string dict = rules_fuzz_dictionary();
    // Markers are dictionary entries, so they start with a quote and the four characters \x0A.
    // substr(5, length - 6) drops those five characters and the closing quote. For the
    // ten-character first entry this leaves "%%% ", and the real newline comes from "first\n".
    for (const char* marker : {"\"\\x0A%%% \"", "\"\\x0A%%%z \""}) {
        ASSERT_NE(dict.find(marker), std::string::npos) << marker;
        std::string input = "first\n" + std::string(marker).substr(5, std::strlen(marker) - 6) + "second\nbytes";
        // Splitting at the marker must give two parts, the second named by the text after the
        // marker up to the newline.
        const std::vector<FuzzPart> parts =
            fuzz_parts(reinterpret_cast<const uint8_t*>(input.data()), input.size(), 4);
        ASSERT_EQ(parts.size(), 2u) << marker;
        EXPECT_EQ(parts[1].name, "second") << marker;
    }
}

// Every name and word the tables hold, walking from the loader's rows.
std::set<std::string> table_names() {
    // Worklist walk: rules starts with the rows' rules and grows as children are reached.
    std::set<std::string> names;
    std::vector<const XmlElementRule*> rules;
    // Deduplicates by pointer, so a rule shared by several rows, or reached again through its
    // children, is visited once.
    auto reach = [&](const XmlElementRule* rule) {
        if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(rule);
    };
    for (const DocumentSectionRow& row : DOCUMENT_SECTIONS) reach(row.rules);
    for (const DocumentElementRow& row : DOCUMENT_ELEMENTS) reach(row.rules);
    reach(&DOCUMENT_RULES);
    // Indexed rather than range-for, because reach appends to rules inside the loop and may
    // reallocate it.
    for (size_t i = 0; i < rules.size(); ++i) {
        const XmlElementRule& rule = *rules[i];
        // Collects element names, attribute names, the words an attribute allows, case words, and
        // child names.
        if (rule.name) names.insert(rule.name);
        for (const XmlValueRule& r : rule.attributes) {
            names.insert(r.name);
            if (r.words)
                for (const char* w : r.words->words) names.insert(w);
            if (r.cases)
                for (const XmlCase& c : r.cases->cases)
                    if (c.word) names.insert(c.word);
        }
        for (const XmlChildRule& c : rule.children) {
            if (c.name) names.insert(c.name);
            reach(c.element);
            for (const XmlChildAt& at : c.at) reach(at.element);
        }
    }
    return names;
}

// The string literals of a C++ source, comments left out.
std::vector<std::string> literals(const std::string& source) {
    std::vector<std::string> out;
    // A double-quoted literal with backslash escapes and no newline. The capture is the contents
    // with its escapes left as written.
    static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        // Include paths are literals too, but they are file names, not document names.
        if (line.find("#include") != std::string::npos) continue;
        const size_t comment = line.find("//");
        // Cuts off the trailing // comment, so names quoted in explanations are not counted.
        if (comment != std::string::npos) line.resize(comment);
        for (auto it = std::sregex_iterator(line.begin(), line.end(), literal); it != std::sregex_iterator(); ++it)
            out.push_back((*it)[1]);
    }
    return out;
}

TEST(RulesDocs, HandlersRestateNoName) {
    const std::set<std::string> names = table_names();
    // If the walk failed to reach these, the set would be too small and the scan below could pass
    // without checking anything.
    for (const char* must : {"Variable", "loop_begin", "ortographic", "dynamic", "u", "texture3", "512x512", "Music"})
        ASSERT_TRUE(names.count(must)) << must;
    size_t files = 0;
    for (const char* folder : {"src/loader", "src/demo", "src/gen"}) {
        // Only the folder's own .cpp files are scanned; subfolders and headers are not.
        for (const fs::directory_entry& entry : fs::directory_iterator(SOURCE / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            ++files;
            for (const std::string& literal : literals(read_file(entry.path())))
                EXPECT_FALSE(names.count(literal)) << entry.path().string() << " restates \"" << literal
                                                   << "\": read it through its table's row";
        }
    }
    // More than ten files must be scanned, so a wrong folder path cannot leave the scan empty and
    // passing.
    EXPECT_GT(files, 10u);
    // The scan finds a name written as a literal.
    EXPECT_EQ(literals("x = xml_attr_int(e, \"loop_begin\");  // \"type\"\n"), std::vector<std::string>{"loop_begin"});
}

}  // namespace
