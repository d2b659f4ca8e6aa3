// Package opening: discovery in the current directory, both documents opened
// through the document loader, and closing whatever was opened.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loader/loader.h"
#include "package_builder.h"
#include "platform/caps.h"
#include "storage/xml.h"
#include "temp_dir.h"

namespace {

// Binary write that replaces any existing file; write errors are not checked.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string as_string(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Package discovery runs in the current directory.
class PackageOpen : public ::testing::Test {
protected:
    // The fixture's TempDir becomes the current directory in SetUp; previous is read when the
    // fixture is constructed, before SetUp runs, so TearDown can go back to it.
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    RenderCaps caps{};
    void SetUp() override { std::filesystem::current_path(dir.path); }
    void TearDown() override { std::filesystem::current_path(previous); }
    // A package that holds both a demo document and a loading document.
    static std::string documents() {
        return as_string(test_document_package("<Demo><Scenes/></Demo>", "<Loading><Scenes/></Loading>"));
    }
};

TEST_F(PackageOpen, NoPackageFile) {
    // None of these names qualifies: "xdpk" and "dpk" are under five characters, "a.DPK" differs
    // in case, and the rest do not end in "dpk".
    for (const char* name : {"xdpk", "a.DPK", "dpk.txt", "abc", "dpk"}) write_file(name, "x");
    DemoPackage package;
    // On PACKAGE_NOT_FOUND no name is kept and no contents are allocated, and package_close
    // accepts the package in that state.
    EXPECT_EQ(package_open(&package, true), PACKAGE_NOT_FOUND);
    EXPECT_EQ(package.file_name, nullptr);
    EXPECT_EQ(package.contents, nullptr);
    package_close(&package, &caps);
    EXPECT_EQ(package.file_name, nullptr);
}

TEST_F(PackageOpen, AnyNameEndingInDpkQualifies) {
    write_file("abdpk", documents());
    DemoPackage package;
    // The flag passed here is what use_shaders holds afterwards: false gives 0 here, while true
    // gives 1 in the tests below.
    ASSERT_EQ(package_open(&package, false), PACKAGE_OPENED);
    EXPECT_STREQ(package.file_name, "abdpk");
    ASSERT_NE(package.contents, nullptr);
    EXPECT_EQ(package.contents->use_shaders, 0);
    EXPECT_NE(package.contents->file, nullptr);
    ASSERT_NE(package.contents->loading.root, nullptr);
    ASSERT_NE(package.contents->demo.root, nullptr);
    // The root's first child is the document's top element, so the root itself sits above
    // "Loading" and "Demo".
    EXPECT_STREQ(package.contents->loading.root->first_child->name, "Loading");
    EXPECT_STREQ(package.contents->demo.root->first_child->name, "Demo");
    package_close(&package, &caps);
    EXPECT_EQ(package.file_name, nullptr);
    EXPECT_EQ(package.contents, nullptr);
}

TEST_F(PackageOpen, TwoPackagesUseTheFirstListed) {
    write_file("one.dpk", documents());
    write_file("two.dpk", documents());
    // readdir gives no fixed order, so the test finds the expected name itself with the same rule:
    // at least five characters, ending in "dpk".
    std::string first_listed;
    DIR* listing = opendir(".");
    while (const dirent* e = readdir(listing)) {
        const std::string name = e->d_name;
        if (name.size() >= 5 && name.ends_with("dpk")) {
            first_listed = name;
            break;
        }
    }
    closedir(listing);
    DemoPackage package;
    ASSERT_EQ(package_open(&package, true), PACKAGE_OPENED);
    EXPECT_EQ(first_listed, package.file_name);
    EXPECT_EQ(package.contents->use_shaders, 1);
    package_close(&package, &caps);
}

TEST_F(PackageOpen, MissingLoadingDocumentStillOpens) {
    write_file("game.dpk", as_string(test_document_package("<Demo/>")));
    DemoPackage package;
    ASSERT_EQ(package_open(&package, true), PACKAGE_OPENED);
    EXPECT_EQ(package.contents->loading.root, nullptr);
    EXPECT_NE(package.contents->demo.root, nullptr);
    package_close(&package, &caps);
}

TEST_F(PackageOpen, UnreadablePackage) {
    // A link to nowhere is listed but cannot be opened, even by the superuser.
    std::filesystem::create_symlink(dir.file("nowhere"), "broken.dpk");
    DemoPackage package;
    ASSERT_EQ(package_open(&package, true), PACKAGE_CANNOT_OPEN);
    // Even when opening fails, the name is kept and contents are allocated, with no file and no
    // documents; package_close then frees both.
    EXPECT_STREQ(package.file_name, "broken.dpk");
    ASSERT_NE(package.contents, nullptr);
    EXPECT_EQ(package.contents->file, nullptr);
    EXPECT_EQ(package.contents->loading.root, nullptr);
    EXPECT_EQ(package.contents->loading.demo, nullptr);
    EXPECT_EQ(package.contents->demo.demo, nullptr);
    package_close(&package, &caps);
    EXPECT_EQ(package.file_name, nullptr);
    EXPECT_EQ(package.contents, nullptr);
}

TEST_F(PackageOpen, GarbagePackageOpensWithEmptyDocuments) {
    // Two bytes are not a readable package, yet opening still reports success; both documents are
    // simply left without a root.
    write_file("junk.dpk", "DP");
    DemoPackage package;
    ASSERT_EQ(package_open(&package, true), PACKAGE_OPENED);
    EXPECT_EQ(package.contents->loading.root, nullptr);
    EXPECT_EQ(package.contents->demo.root, nullptr);
    package_close(&package, &caps);
}

// A package held in memory (the author's preview) opens both documents the
// same way, under the name it is given; closing closes the stream.
TEST(PackageOpenStream, OpensBothDocumentsFromMemory) {
    std::vector<uint8_t> bytes = test_document_package("<Demo><Scenes/></Demo>", "<Loading><Scenes/></Loading>");
    // The stream reads straight from bytes, which must outlive it until package_close.
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(stream, nullptr);
    DemoPackage package{};
    package_open_stream(&package, stream, "content", true);
    EXPECT_STREQ(package.file_name, "content");
    ASSERT_NE(package.contents, nullptr);
    // The contents keep the very stream that was passed in, not a reopened copy.
    EXPECT_EQ(package.contents->file, stream);
    EXPECT_EQ(package.contents->use_shaders, 1);
    ASSERT_NE(package.contents->demo.root, nullptr);
    ASSERT_NE(package.contents->loading.root, nullptr);
    EXPECT_STREQ(package.contents->demo.root->first_child->name, "Demo");
    EXPECT_STREQ(package.contents->loading.root->first_child->name, "Loading");
    EXPECT_NE(package.contents->demo.demo, nullptr);
    RenderCaps caps{};
    package_close(&package, &caps);
    EXPECT_EQ(package.contents, nullptr);
    EXPECT_EQ(package.file_name, nullptr);
}
