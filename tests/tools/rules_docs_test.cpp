// The document rules written out: docs/reference.md and docs/demo.xsd are
// what the tables give today (and what `tavtool check --rules` prints); the
// schema accepts the sample's documents and xmllint rejects an unknown
// element, a misspelled attribute and a missing needed attribute with it; the
// fuzzing dictionary holds the names.
// Depends on: tools/tavtool/rules_docs, the tavtool binary, xmllint
// (libxml2-utils), content/, tests/support (temp_dir).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "checker/rules_docs.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = TAV_SOURCE_DIR;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(RulesDocs, ReferenceAndSchemaAreUpToDate) {
    const char* fix = "out of date: run scripts/make-reference and commit the result";
    EXPECT_EQ(read_file(SOURCE / "docs" / "reference.md"), rules_reference_markdown()) << "docs/reference.md is " << fix;
    EXPECT_EQ(read_file(SOURCE / "docs" / "demo.xsd"), rules_schema_xsd()) << "docs/demo.xsd is " << fix;
}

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
    EXPECT_NE(run_command(std::string(TAV_TAVTOOL_PATH) + " check --rules html", &out, true), 0) << out;
    EXPECT_NE(run_command(std::string(TAV_TAVTOOL_PATH) + " check", &out, true), 0) << out;
}

TEST(RulesDocs, ReferenceNamesEveryElementWithItsLimits) {
    const std::string md = rules_reference_markdown();
    for (const char* part : {"### Layer", "### Track", "### Material", "### value", "### clip", "`u1` .. `u24`",
                             "up to 16; more are ignored", "exactly 87", "up to 255; more are dropped",
                             "[Variable](#variable) handle, defined before this element", "`512x512`"})
        EXPECT_NE(md.find(part), std::string::npos) << part;
}

// xmllint with the schema; its exit status (0: valid) and what it said.
int validate(const fs::path& document, std::string* said) {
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
        EXPECT_NE(validate(path, &said), 0) << c.what;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << "\n" << said;
    }
}

TEST(RulesDictionary, HoldsElementAttributeAndWordTokens) {
    const std::string dict = rules_fuzz_dictionary();
    for (const char* token : {"\"<Layer\"", "\"</Material>\"", "\"<Track1\"", "\"<Music\"", "\" loop_type=\\\"\"",
                              "\" u1=\\\"\"", "\"\\\"dynamic\\\"\"", "\"<fragment_shader\""})
        EXPECT_NE(dict.find(token), std::string::npos) << token;
}

}  // namespace
