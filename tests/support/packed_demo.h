// A content folder packed by its own script (scripts/pack-sample,
// scripts/pack-showcase) with the tool and music generator just built, and
// what `tavtool inspect` says a package's document loads to.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

std::string quoted(const std::filesystem::path& path);
// The tavtool just built, with these arguments.
std::string tavtool_command(const std::string& args);

// Runs scripts/SCRIPT PACKAGE; its exit status, with everything it printed in
// *messages. The glyphs it makes are left in `lettering` when one is given, and
// nowhere else: the source tree stays as it is.
int pack_with_script(const std::string& script, const std::filesystem::path& package, std::string* messages,
                     const std::filesystem::path& lettering = {});

// What `tavtool inspect PACKAGE --doc DOC` printed.
struct Inspected {
    int status = -1;
    std::string text;
    std::map<std::string, unsigned> records;                        // "records:" block
    std::map<unsigned, std::vector<std::string>> clip_kinds;        // track -> kind names in order
    std::map<unsigned, std::vector<unsigned>> clip_starts;          // track -> start times in order
    unsigned length = 0;                                            // hundredths
};

Inspected inspect(const std::filesystem::path& package, const std::string& doc);
