// The window-free part of a preview reload: a content folder or a package
// file made into package bytes, and the checks that decide a failed reload
// before the loader runs (header, directory, both documents), each failure
// with the message the preview shows.
// Depends on tools/tavtool/preview_reload, package_writer, tests/support/temp_dir.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "package/package_writer.h"
#include "preview/preview_reload.h"
#include "storage/package_format.h"
#include "temp_dir.h"

namespace {

const char* const GOOD_DEMO = "<Demo>\n<Variables/>\n</Demo>\n";

void write(const TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
}

// Packs the folder and checks it as a reload does; the message when it fails.
bool reload_folder(const TempDir& dir, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!preview_package_bytes(dir.path.string(), true, &bytes, error)) return false;
    FILE* stream = memory_stream(&bytes);
    if (!stream) return false;
    const bool ok = preview_package_check(stream, dir.path.string(), true, error);
    std::fclose(stream);
    return ok;
}

}  // namespace

TEST(PreviewReload, FolderChecksAndTheirMessages) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        bool ok;
        const char* message;   // part of the error when it fails
    };
    const Case cases[] = {
        {"documents and a model", {{"demo.xml", GOOD_DEMO}, {"loading.xml", "<Loading/>"},
                                   {"quad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}, {"notes.md", "x"}},
         true, ""},
        {"no loading screen is fine", {{"demo.xml", GOOD_DEMO}}, true, ""},
        {"no demo", {{"loading.xml", "<Loading/>"}}, false, "the package has no demo.xml"},
        {"a tag left open", {{"demo.xml", "<Demo>\n<Variables>\n</Demo>\n"}}, false, "demo.xml:3:1: end tag '</Demo>' closes 'Variables'"},
        {"loading quoted with single quotes", {{"demo.xml", GOOD_DEMO}, {"loading.xml", "<Loading a='1'/>"}}, false,
         "loading.xml:1:10: "},
        {"a model that does not convert", {{"demo.xml", GOOD_DEMO}, {"bad.obj", "v 0 0 0\n"}}, false, "bad.obj"},
        {"a stored document that does not inflate", {{PACKAGE_DEMO_ENTRY, "not compressed"}}, false,
         "demo.xml: damaged compressed entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& [name, text] : c.files) write(dir, name, text);
        std::string error;
        EXPECT_EQ(reload_folder(dir, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

TEST(PreviewReload, PackageFileHeaderAndDirectory) {
    TempDir dir;
    std::vector<uint8_t> bytes;
    std::string error;
    write(dir, "not.dpk", "plain text, not a package");
    EXPECT_FALSE(preview_package_bytes(dir.file("not.dpk").string(), false, &bytes, &error));
    EXPECT_NE(error.find("not.dpk: not a package file"), std::string::npos) << error;

    std::vector<uint8_t> package;
    const std::string demo = GOOD_DEMO;
    ASSERT_TRUE(package_build({{PACKAGE_DEMO_ENTRY, package_compress(std::vector<uint8_t>(demo.begin(), demo.end()))}},
                              &package, &error))
        << error;
    ASSERT_TRUE(write_file_atomically(dir.file("good.dpk").string(), package, &error)) << error;
    ASSERT_TRUE(preview_package_bytes(dir.file("good.dpk").string(), false, &bytes, &error)) << error;
    FILE* stream = memory_stream(&bytes);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(preview_package_check(stream, "good.dpk", false, &error)) << error;
    std::fclose(stream);

    // The header and half a record: the directory is cut short.
    std::vector<uint8_t> cut(package.begin(), package.begin() + sizeof PACKAGE_MAGIC + PACKAGE_RECORD_SIZE / 2);
    stream = memory_stream(&cut);
    ASSERT_NE(stream, nullptr);
    error.clear();
    EXPECT_FALSE(preview_package_check(stream, "cut.dpk", false, &error));
    EXPECT_NE(error.find("cut.dpk: directory cut short"), std::string::npos) << error;
    std::fclose(stream);
}
