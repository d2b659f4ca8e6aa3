// The document walk: progress values, section rules, empty and missing documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo.h"
#include "package_builder.h"
#include "loader/loader.h"
#include "platform/caps.h"
#include "storage/package.h"

namespace {

// Builds n self-closing elements with the given name, so n = 3 gives three "<Unknown/>" in a row;
// n of zero or less gives an empty string, which leaves a section with no elements.
std::string elements(int n, const char* name = "Unknown") {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string("<") + name + "/>";
    return s;
}

// Owns one loaded document for a test: the stream is declared first, so it is built before the
// constructor body hands stream.file to demo_document_open, and the destructor passes the loader's
// root and demo to demo_unload.
struct Loaded {
    TestStream stream;
    DocumentLoader loader{};
    RenderCaps caps{};
    explicit Loaded(const std::string& xml, const char* entry = PACKAGE_DEMO_ENTRY)
        : stream(test_document_package(xml)) {
        demo_document_open(&loader, stream.file, entry);
    }
    ~Loaded() { demo_unload(loader.root, loader.demo, &caps); }
    LoadingProgress step() { return demo_document_step(&loader, stream.file, false, &caps); }
    // Steps until LOADING_DONE or until limit steps, keeping every value including the final
    // LOADING_DONE; a walk that never finishes returns limit entries, so a comparison fails
    // instead of hanging.
    std::vector<LoadingProgress> walk(int limit = 1000) {
        std::vector<LoadingProgress> out;
        for (int i = 0; i < limit; ++i) {
            out.push_back(step());
            if (out.back() == LOADING_DONE) break;
        }
        return out;
    }
};

}  // namespace

TEST(DocumentLoader, ProgressOfSmallDocuments) {
    struct Case { int count; std::vector<LoadingProgress> expected; };
    // Expected values with a single section: 3 elements report 33, 66 and 99, and then one more
    // step reports 100; with no elements, the first step already reports 100.
    const Case cases[] = {
        {1, {99, 100}},
        {3, {33, 66, 99, 100}},
        {0, {100}},
    };
    for (const Case& c : cases) {
        Loaded doc("<demo enable_texture_combiners=\"1\" title=\"t\"><s>" + elements(c.count) + "</s></demo>");
        EXPECT_EQ(doc.walk(), c.expected) << c.count << " elements";
        EXPECT_EQ(doc.step(), LOADING_DONE) << "every later step reports 100 again";
    }
}

TEST(DocumentLoader, ProgressOf200ElementsAcrossSections) {
    // The 200 elements are split over two sections, yet element_total already holds the sum right
    // after opening, before any step.
    Loaded doc("<demo><a>" + elements(120) + "</a><b>" + elements(80) + "</b></demo>");
    EXPECT_EQ(doc.loader.element_total, 200);
    std::vector<LoadingProgress> p = doc.walk();
    // 201 entries: one step for each of the 200 elements, plus the final step that reports 100.
    ASSERT_EQ(p.size(), 201u);
    EXPECT_EQ(p[1], 1);      // step 2
    EXPECT_EQ(p[198], 99);   // step 199
    // The step that handles the last element still reports 99, so only the extra step reports 100.
    EXPECT_EQ(p[199], 99);   // step 200 stays below 100
    EXPECT_EQ(p[200], 100);
    EXPECT_EQ(doc.loader.elements_done, 200);
}

TEST(DocumentLoader, MissingOrEmptyDocumentsFinishAtOnce) {
    // The package built from one document has no loading entry, so opening that entry leaves no
    // root and a zero total, but demo is still allocated and the destructor still hands it to
    // demo_unload.
    Loaded missing("<demo><s><x/></s></demo>", PACKAGE_LOADING_ENTRY);
    EXPECT_EQ(missing.loader.root, nullptr);
    EXPECT_EQ(missing.loader.element_total, 0);
    ASSERT_NE(missing.loader.demo, nullptr);
    EXPECT_EQ(missing.step(), LOADING_DONE);

    // Covers no bytes, text without markup, an empty root in both forms and sections without
    // elements; each finishes on its very first step.
    for (const char* text : {"", "just text", "<demo/>", "<demo></demo>", "<demo><s></s><t/></demo>"}) {
        Loaded empty(text);
        EXPECT_EQ(empty.walk(), std::vector<LoadingProgress>{LOADING_DONE}) << text;
    }
}

TEST(DocumentLoader, MusicSectionIsReadOnlyWhenTheWalkMovesToIt) {
    struct Case {
        const char* what;
        const char* xml;
        std::vector<LoadingProgress> progress;
        const char* music_file;
        int32_t music_offset_ms;
        int32_t elements_done;
    };
    // Only elements count toward elements_done, not the sections themselves: in the second case x
    // and y give 2, and the step values are 50, 99 and then 100.
    const Case cases[] = {
        {"a first section is never compared with \"Music\": its children are elements",
         "<demo><Music file=\"first.ogg\" offset=\"5\"><x/></Music></demo>", {99, 100}, "", 0, 1},
        {"a Music section the walk moves to gives the file and the offset",
         "<demo><a><x/></a><Music file=\"song.ogg\" offset=\"1500\"/><b><y/></b></demo>", {50, 99, 100}, "song.ogg",
         1500, 2},
        {"right after \"Music\" the next section is only compared with \"LoadingScreen\", so a second \"Music\" "
         "there is taken as an ordinary section",
         "<demo><a><x/></a><Music file=\"one.ogg\"/><Music file=\"two.ogg\"><z/></Music></demo>", {50, 99, 100},
         "one.ogg", 0, 2},
        {"optional attributes: a \"Music\" section without them changes nothing",
         "<demo><a><x/></a><Music/><LoadingScreen file=\"l\"/><b><y/></b></demo>", {50, 99, 100}, "", 0, 2},
    };
    for (const Case& c : cases) {
        Loaded doc(c.xml);
        EXPECT_EQ(doc.walk(), c.progress) << c.what;
        EXPECT_STREQ(doc.loader.demo->music_file, c.music_file) << c.what;
        EXPECT_EQ(doc.loader.demo->music_offset_ms, c.music_offset_ms) << c.what;
        EXPECT_EQ(doc.loader.elements_done, c.elements_done) << c.what;
    }
}

TEST(DocumentLoader, MusicFileNameKeepsAtMost32Bytes) {
    Loaded doc("<demo><a><x/></a><Music file=\"abcdefghijklmnopqrstuvwxyz0123456789.ogg\"/></demo>");
    doc.walk();
    // Building the string from exactly 32 bytes checks the stored bytes, whether or not a
    // terminator follows them: 40 characters go in and the first 32 stay.
    EXPECT_EQ(std::string(doc.loader.demo->music_file, 32), "abcdefghijklmnopqrstuvwxyz012345");
}

TEST(DocumentLoader, UnknownAndLowerCaseNamesAreCountedAndSkipped) {
    // Three names that are not recognised still take one step each, giving the same 33, 66, 99,
    // 100 as three "Unknown" elements.
    Loaded doc("<demo><s><material/><Nothing/><Material_/></s></demo>");
    EXPECT_EQ(doc.walk(), (std::vector<LoadingProgress>{33, 66, 99, 100}));
}

TEST(DocumentLoader, NamelessNodesDoNotCrashTheWalk) {
    // "<>" makes a node without a name; it must be handled like any unknown element.
    Loaded doc("<demo><s><><x/></s><>< /><t><y/></t></demo>");
    // Only finishing is asserted; the progress values of nameless nodes are left open.
    EXPECT_EQ(doc.walk().back(), LOADING_DONE);
}
