// The package check under every subcommand that reads a package: the Model
// elements of a document are found at any depth, in document order, once
// each and cut to 32 bytes, also 300,000 elements deep (the walk does not
// recurse); only the first record of a model's name is read as the model.
// Depends on: tests/support (package_builder, temp_dir), tavtool_lib.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package_builder.h"
#include "package/package_check.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

PackageCheck checked(const TempDir& dir, const std::vector<TestEntry>& entries) {
    const fs::path path = dir.file("p.dpk");
    const std::vector<uint8_t> bytes = test_package(entries);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    PackageCheck package;
    std::string error;
    EXPECT_TRUE(package_check(path.string(), &package, &error)) << error;
    return package;
}

TEST(PackageCheck, FindsModelsAtAnyDepthOnceEachInDocumentOrder) {
    constexpr int DEPTH = 300000;
    std::string deep = "<Demo><Data><Model filename=\"first.mdl\"/>";
    for (int i = 0; i < DEPTH; ++i) deep += "<a>";
    deep += "<Model filename=\"bottom.mdl\"/><Model filename=\"first.mdl\"/>";
    for (int i = 0; i < DEPTH; ++i) deep += "</a>";
    deep += "<Model filename=\"" + std::string(40, 'n') + "\"/><Model filename=\"\"/><Model/></Data></Demo>";
    TempDir dir;
    const PackageCheck package = checked(dir, {{PACKAGE_DEMO_ENTRY, test_compress(test_bytes(deep))},
                                               {PACKAGE_LOADING_ENTRY, test_compress(test_bytes(
                                                                    "<L><D><Model filename=\"last.mdl\"/></D></L>"))}});
    EXPECT_EQ(package.model_entries,
              (std::vector<std::string>{"first.mdl", "bottom.mdl", std::string(32, 'n'), "last.mdl"}));
    EXPECT_TRUE(package.damage.empty());
}

TEST(PackageCheck, OnlyTheFirstRecordOfAModelsNameIsReadAsTheModel) {
    const std::vector<uint8_t> document =
        test_compress(test_bytes("<Demo><Data><Model filename=\"quad.mdl\"/></Data></Demo>"));
    TempDir dir;
    // The second record of the name holds no model: lookups never reach it.
    const PackageCheck sound = checked(dir, {{PACKAGE_DEMO_ENTRY, document},
                                             {"quad.mdl", test_quad_model()},
                                             {"quad.mdl", test_bytes("not a model")}});
    EXPECT_TRUE(sound.damage.empty());
    EXPECT_TRUE(package_entry_is_model(sound, sound.records[1]));
    EXPECT_FALSE(package_entry_is_model(sound, sound.records[2]));
    EXPECT_EQ(package_entry_damage(sound, sound.records[2]), "");

    const PackageCheck damaged = checked(dir, {{PACKAGE_DEMO_ENTRY, document},
                                               {"quad.mdl", test_bytes("not a model")},
                                               {"quad.mdl", test_quad_model()}});
    ASSERT_EQ(damaged.damage.size(), 1u);
    EXPECT_EQ(damaged.damage[0].rfind("entry \"quad.mdl\": damaged model: ", 0), 0u) << damaged.damage[0];
}

}  // namespace
