// What `tavtool check` reports about a package file or a content folder,
// apart from its command line and printing: the package read as the player
// reads it (or the folder packed as scripts/pack-sample packs it), the
// problems of its directory, each document's text as the player reads it
// (missing, not inflating, cut at its first zero byte) checked by the
// checker, and the music the demo names found as the player finds it.
// Depends on the checker, the package check, writer and content folder
// packing, core/files and the player's package reader.
#pragma once
#include <string>
#include <vector>

#include "checker/check.h"

// The diagnostics printed under one name: the target, or a document (the
// entry's name, or the folder's file).
struct CheckedFile {
    std::string shown;
    std::vector<CheckDiagnostic> diagnostics;
};

// The report in the order it is printed: the directory's problems under the
// target's own name, then the loading screen's and the demo's (the music's
// last). False with a message when the target cannot be checked at all: not
// a package nor a folder, or a folder whose files cannot be packed.
bool check_target(const std::string& target, std::vector<CheckedFile>* report, std::string* error);
