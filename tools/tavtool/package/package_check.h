// Whether a file is a demo package and whether its entries are sound: the one
// test every subcommand that reads a package goes through before it trusts
// the file. The player itself never asks: it treats such files and entries
// as missing. Depends on storage/package.h (the player's directory reader),
// storage/xml.h and gen/mesh.h (documents and the models they name), the
// package writer (inflating compressed entries) and core (files, failing).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/package.h"

// A file read whole, with its directory read as the player reads it.
struct PackageCheck {
    std::vector<uint8_t> file;
    std::vector<PackageRecord> records;
    std::vector<std::string> model_entries;   // entries the documents' Model elements name, in order
    std::vector<std::string> damage;          // one line per damaged part
    // Lookups over the above: the model names, and each name's first record
    // (the one lookups find).
    std::unordered_set<std::string> model_names;
    std::unordered_map<std::string, size_t> first_record;
    bool cut_short = false;   // the directory runs past the end of the file
};

// Why bytes read from `path` are not a package at all (they do not begin with
// the package header), or "".
std::string package_header_problem(const std::vector<uint8_t>& bytes, const std::string& path);

// Reads the file at `path` and its directory. False with a message when the
// file cannot be read or is not a package at all (it does not begin with the
// package header). A readable package is described in `out`, damage included:
// a directory cut short, entries outside the file, documents (NAME.xmlz) that
// do not inflate, and models named by a document that do not inflate to a
// model file.
bool package_check(const std::string& path, PackageCheck* out, std::string* error);

// The same check over bytes already read, whatever they begin with: `stream`
// reads the same bytes (the player's directory reader takes a stream).
void package_check_stream(std::vector<uint8_t> file, FILE* stream, PackageCheck* out);

// Whether the record is read as a model: a document names it and it is the
// first record of that name.
bool package_entry_is_model(const PackageCheck& package, const PackageRecord& record);

// What is wrong with one entry of a checked package, or "" when it is sound.
std::string package_entry_damage(const PackageCheck& package, const PackageRecord& record);

// For the subcommands that load a whole package: throws ToolFailure
// "tavtool COMMAND: PATH: ..." (exit status 1) when the file cannot be read,
// is not a package, or has a damaged directory or entry.
void package_require_sound(const std::string& command, const std::string& path);
