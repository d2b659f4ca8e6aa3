// Desktop integration as a file manager sees it: both desktop entries pass
// desktop-file-validate; with the file type and the entry installed into a
// private data folder (update-mime-database, update-desktop-database), a
// package is recognised by its header whatever its name, tavdemo.desktop is
// the application for that type, and opening a package (gio open, as a file
// manager does) runs the entry's command with exactly that file's path.
// Depends on: the files configured into the build folder (data/CMakeLists.txt),
// desktop-file-utils, shared-mime-info and GLib's gio.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "package_builder.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path DATA_BUILD = TAV_DATA_BUILD_DIR;
const fs::path DATA_SOURCE = fs::path(TAV_SOURCE_DIR) / "data";
constexpr const char* DPK_TYPE = "application/x-tavilon-dpk";
constexpr auto LAUNCH_WAIT = std::chrono::seconds(20);
constexpr auto LAUNCH_POLL = std::chrono::milliseconds(50);

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private desktop: the file type and tavdemo.desktop installed under
// share/ as a package installs them, the system's types beneath, no user or
// system choices of default applications, and a stand-in tavdemo first on
// PATH that records the arguments it was given (GLib offers only entries
// whose command it finds).
class Desktop : public ::testing::Test {
protected:
    TempDir dir;
    std::string env;
    fs::path recorded;

    void SetUp() override {
        fs::create_directories(dir.file("share/mime/packages"));
        fs::create_directories(dir.file("share/applications"));
        fs::create_directories(dir.file("config"));
        fs::create_directories(dir.file("bin"));
        fs::copy_file(DATA_SOURCE / "mime/tavilon.xml", dir.file("share/mime/packages/tavilon.xml"));
        fs::copy_file(DATA_BUILD / "applications/tavdemo.desktop", dir.file("share/applications/tavdemo.desktop"));
        recorded = dir.file("arguments");
        std::ofstream(dir.file("bin/tavdemo")) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << recorded.string()
                                               << ".part'\nmv '" << recorded.string() << ".part' '"
                                               << recorded.string() << "'\n";
        fs::permissions(dir.file("bin/tavdemo"), fs::perms::owner_all);
        const std::string root = dir.path.string();
        env = "env -i PATH='" + root + "/bin':\"$PATH\" HOME='" + root + "' LC_ALL=C.UTF-8 XDG_DATA_HOME='" + root +
              "/share' XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME='" + root + "/config' XDG_CONFIG_DIRS='" + root +
              "/config' ";
        std::string output;
        ASSERT_EQ(run_command("update-mime-database '" + root + "/share/mime' 2>&1", &output), 0) << output;
        ASSERT_EQ(run_command("update-desktop-database '" + root + "/share/applications' 2>&1", &output), 0)
            << output;
    }

    std::string content_type(const fs::path& file) {
        std::string output;
        EXPECT_EQ(run_command(env + "gio info -a standard::content-type '" + file.string() + "'", &output), 0);
        const std::string key = "standard::content-type: ";
        const size_t at = output.find(key);
        if (at == std::string::npos) return "<none>: " + output;
        return output.substr(at + key.size(), output.find('\n', at) - at - key.size());
    }
};

TEST(DesktopEntries, PassDesktopFileValidate) {
    for (const char* name : {"tavdemo.desktop", "tavdemo-showcase.desktop", "tavdemo-sample.desktop"}) {
        std::string output;
        const fs::path entry = DATA_BUILD / "applications" / name;
        EXPECT_EQ(run_command("desktop-file-validate '" + entry.string() + "' 2>&1", &output), 0) << name;
        EXPECT_EQ(output, "") << name;
    }
}

// The value of the first line that begins with KEY (a control field such as
// "Section:", a desktop key such as "Categories="), up to its first ';'.
std::string first_value(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        value.erase(0, value.find_first_not_of(' '));
        return value.substr(0, value.find(';'));
    }
    return "";
}

// The player sits in one section everywhere: the menus' main category of every
// entry is the Debian package's section.
TEST(DesktopEntries, MenuCategoryIsThePackagesSection) {
    std::string section = first_value(read_text(fs::path(TAV_SOURCE_DIR) / "debian/control"), "Section:");
    ASSERT_FALSE(section.empty());
    section[0] = char(std::toupper(section[0]));
    for (const char* name : {"tavdemo.desktop", "tavdemo-showcase.desktop", "tavdemo-sample.desktop"})
        EXPECT_EQ(first_value(read_text(DATA_BUILD / "applications" / name), "Categories="), section) << name;
}

// The header decides, not the name; a name that says dpk is believed.
TEST_F(Desktop, PackagesAreRecognisedByTheirHeader) {
    const std::vector<uint8_t> package = test_document_package("<demo/>");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"sample.dpk", package, DPK_TYPE},
        {"renamed.bin", package, DPK_TYPE},
        {"no-extension", package, DPK_TYPE},
        {"notes", test_bytes("DP is the header, but not of a package.\n"), "text/plain"},
        {"text.dpk", test_bytes("a text file named as a package\n"), DPK_TYPE},
    };
    for (const Case& c : cases) {
        write_bytes(dir.file(c.name), c.bytes);
        EXPECT_EQ(content_type(dir.file(c.name)), c.type) << c.name;
    }
}

TEST_F(Desktop, ThePlayerIsTheApplicationForPackages) {
    std::string output;
    ASSERT_EQ(run_command(env + "gio mime " + DPK_TYPE, &output), 0) << output;
    const std::string first_line = output.substr(0, output.find('\n'));
    EXPECT_NE(first_line.find(std::string(DPK_TYPE) + "”: tavdemo.desktop"), std::string::npos) << output;
}

// gio open does what a file manager does on a double click: it finds the
// type, its application, and runs the entry's Exec line.
TEST_F(Desktop, OpeningAPackageRunsThePlayerWithThatFile) {
    fs::create_directories(dir.file("demos with spaces"));
    const fs::path package = dir.file("demos with spaces") / "renamed.bin";
    write_bytes(package, test_document_package("<demo/>"));
    std::string output;
    EXPECT_EQ(run_command("cd '" + dir.path.string() + "' && " + env + "gio open '" + package.string() + "' 2>&1",
                          &output),
              0)
        << output;
    const auto deadline = std::chrono::steady_clock::now() + LAUNCH_WAIT;
    while (!fs::exists(recorded) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(LAUNCH_POLL);
    EXPECT_EQ(read_text(recorded), "1\n" + package.string() + "\n");
}

}  // namespace
