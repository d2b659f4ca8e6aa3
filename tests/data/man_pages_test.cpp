// The manual pages keep up with the programs and render cleanly: every
// subcommand that `tavtool --help` lists has its page tavtool-COMMAND.1 and a
// place on tavtool.1, every option a --help lists (the tool's own and each
// subcommand's) is a described item of its page's OPTIONS, tavdemo.1 describes
// the player's switch and variable, each page carries the version tavtool
// prints, and every page renders with groff without a warning. The lists are
// read from the built tavtool when the test runs, so an option added later
// fails here until its page describes it.
// Depends on: the tavtool binary, groff, the pages configured into the build
// folder (data/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path MAN_DIR = fs::path(TAV_DATA_BUILD_DIR) / "man";

std::string help_of(const std::string& command) {
    std::string text;
    EXPECT_EQ(run_command("LC_ALL=C " TAV_TAVTOOL_PATH " " + command + " --help", &text), 0) << command;
    return text;
}

// The first word of each line of a --help section ("Options:", "Subcommands:").
std::vector<std::string> section_words(const std::string& help, const std::string& heading) {
    std::vector<std::string> words;
    std::istringstream in(help);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != ' ') {
            inside = line == heading;
            continue;
        }
        std::istringstream fields(line);
        std::string first;
        if (inside && (fields >> first)) words.push_back(first);
    }
    return words;
}

std::vector<std::string> subcommands() { return section_words(help_of(""), "Subcommands:"); }

// Option names a --help lists: "-h,--help" gives "-h" and "--help".
std::vector<std::string> options_of(const std::string& command) {
    std::vector<std::string> names;
    for (const std::string& word : section_words(help_of(command), "Options:")) {
        if (word.empty() || word[0] != '-') continue;   // the second line of a wrapped entry
        std::istringstream parts(word);
        for (std::string name; std::getline(parts, name, ',');) names.push_back(name);
    }
    return names;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A roff line as a reader sees its words: escaped minus signs as "-", font
// changes and zero-width marks gone.
std::string plain(std::string line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[i + 1];
            if (next == '-') { out += '-'; ++i; continue; }
            if (next == '&') { ++i; continue; }
            if (next == 'f' && i + 2 < line.size()) { i += 2; continue; }
        }
        out += line[i];
    }
    return out;
}

// The item tags of a section of the page (the line after each .TP or .TQ),
// as plain text.
std::vector<std::string> item_tags(const fs::path& page, const std::string& section = "OPTIONS") {
    std::vector<std::string> tags;
    std::istringstream in(read_text(page));
    bool inside = false;
    bool tag_next = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inside = line.find(section) != std::string::npos;
            continue;
        }
        if (!inside) continue;
        if (tag_next) tags.push_back(plain(line));
        tag_next = line == ".TP" || line == ".TQ";
    }
    return tags;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// `word` stands in `text` as a whole word (not as a part of a longer option).
bool has_word(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !is_name_char(text[at - 1]);
        const size_t end = at + word.size();
        if (starts && (end == text.size() || !is_name_char(text[end]))) return true;
    }
    return false;
}

// The names among `wanted` that no tag of the section describes.
std::vector<std::string> undescribed(const fs::path& page, const std::vector<std::string>& wanted,
                                     const std::string& section = "OPTIONS") {
    const std::vector<std::string> tags = item_tags(page, section);
    std::vector<std::string> missing;
    for (const std::string& name : wanted) {
        bool found = false;
        for (const std::string& tag : tags) found = found || has_word(tag, name);
        if (!found) missing.push_back(name);
    }
    return missing;
}

std::string joined(const std::vector<std::string>& words) {
    std::string all;
    for (const std::string& w : words) all += (all.empty() ? "" : " ") + w;
    return all;
}

TEST(ManPages, EverySubcommandHasItsPageNamedOnTheToolsPage) {
    const std::vector<std::string> commands = subcommands();
    ASSERT_GE(commands.size(), 1u);
    const std::string tool_page = plain(read_text(MAN_DIR / "tavtool.1"));
    for (const std::string& command : commands) {
        EXPECT_TRUE(fs::exists(MAN_DIR / ("tavtool-" + command + ".1"))) << "no page for " << command;
        EXPECT_TRUE(has_word(tool_page, "tavtool-" + command)) << "tavtool.1 does not name " << command;
    }
}

TEST(ManPages, EveryOptionOfEveryHelpIsDescribedOnItsPage) {
    EXPECT_EQ(joined(undescribed(MAN_DIR / "tavtool.1", options_of(""))), "") << "tavtool.1";
    for (const std::string& command : subcommands()) {
        const fs::path page = MAN_DIR / ("tavtool-" + command + ".1");
        const std::vector<std::string> options = options_of(command);
        EXPECT_GE(options.size(), 2u) << command;   // at least -h and --help
        EXPECT_EQ(joined(undescribed(page, options)), "") << page.filename().string();
    }
    EXPECT_EQ(joined(undescribed(MAN_DIR / "tavdemo.1", {"-forcepbo"})), "");
    EXPECT_EQ(joined(undescribed(MAN_DIR / "tavdemo.1", {"TAVDEMO_AUTOSTART"}, "ENVIRONMENT")), "");
}

// The check reads the items of OPTIONS: an option shown only in the synopsis
// or an example, or a longer option that begins with its name, does not count.
TEST(ManPages, OptionOutsideTheTagsIsNotDescribed) {
    TempDir dir;
    std::ofstream(dir.file("page.1")) << ".TH X 1\n.SH SYNOPSIS\n.B x \\-\\-size\n.SH OPTIONS\n.TP\n"
                                         ".BR \\-h \", \" \\-\\-help\nHelp.\n.TP\n.BI \\-\\-sizes \" n\"\n"
                                         "Not the same option.\n.SH EXAMPLES\nx \\-\\-size 2\n";
    EXPECT_EQ(joined(undescribed(dir.file("page.1"), {"-h", "--help", "--size"})), "--size");
}

TEST(ManPages, EveryPageCarriesTheToolsVersion) {
    std::string version;
    ASSERT_EQ(run_command(TAV_TAVTOOL_PATH " --version", &version), 0);
    ASSERT_EQ(version.rfind("tavtool ", 0), 0u) << version;
    version = version.substr(8, version.find('\n') - 8);   // the first line; the licence follows
    for (const auto& entry : fs::directory_iterator(MAN_DIR)) {
        const std::string text = read_text(entry.path());
        const size_t th = text.find("\n.TH ");
        ASSERT_NE(th, std::string::npos) << entry.path();
        const std::string title = text.substr(th, text.find('\n', th + 1) - th);
        EXPECT_NE(title.find("\"Tavilon Engine " + version + "\""), std::string::npos)
            << entry.path().filename().string() << ": " << title;
    }
}

// The title line names the page and the section its file is installed in
// (man pages are found by both), the same manual for every page.
TEST(ManPages, TitleNamesTheFilesPageAndSection) {
    for (const auto& entry : fs::directory_iterator(MAN_DIR)) {
        std::string name;   // upper case, the dash escaped as roff wants it
        for (const unsigned char c : entry.path().stem().string())
            name += c == '-' ? std::string("\\-") : std::string(1, char(std::toupper(c)));
        const std::string section = entry.path().extension().string().substr(1);
        const std::string text = read_text(entry.path());
        const size_t th = text.find("\n.TH ");
        ASSERT_NE(th, std::string::npos) << entry.path();
        const std::string title = text.substr(th + 1, text.find('\n', th + 1) - th - 1);
        EXPECT_EQ(title.rfind(".TH " + name + " " + section + " ", 0), 0u) << title;
        EXPECT_TRUE(title.ends_with("\"User Commands\"")) << title;
    }
}

TEST(ManPages, EveryPageRendersWithoutWarnings) {
    size_t pages = 0;
    for (const auto& entry : fs::directory_iterator(MAN_DIR)) {
        std::string warnings;
        const int status = run_command("groff -ww -z -man -t '" + entry.path().string() + "' 2>&1", &warnings);
        EXPECT_EQ(status, 0) << entry.path();
        EXPECT_EQ(warnings, "") << entry.path().filename().string();
        ++pages;
    }
    EXPECT_EQ(pages, subcommands().size() + 2);   // tavtool.1 and tavdemo.1 besides
}

}  // namespace
