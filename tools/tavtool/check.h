// `tavtool check`: finds likely mistakes in the two documents of a package (or
// of a folder of sources) and reports them like a compiler, FILE:LINE:COLUMN.
// The checking itself needs no OpenGL: documents are scanned by check_xml,
// entries are read with the player's package reader, images decoded with
// stb_image and models parsed by the player's model reader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "check_xml.h"

// Where a document's named files come from.
struct CheckEntries {
    FILE* package;      // the package, or the folder packed the way scripts/pack-sample packs it
    bool folder;        // names in messages are folder files rather than package entries
    std::map<std::string, std::string> unpackable;   // entry name -> why the folder file could not become it
};

struct CheckDocumentResult {
    std::vector<CheckDiagnostic> diagnostics;
    bool music_named;           // a Music section the loader reads gives "file"
    std::string music_file;     // as the player keeps it (at most 32 bytes)
    int32_t music_line, music_column;
};

// Checks one document's text (`loading` for "loading.xmlz") as the player loads it.
CheckDocumentResult check_document(const std::string& text, bool loading, const CheckEntries& entries);

// Why a music file cannot be played as the player plays it: missing, not a
// plain file, not Ogg Vorbis or not at 44100 Hz. Empty when it plays.
std::string check_music_file(const std::string& path);

// The closest of `candidates` to `word` when it is near enough to be a typo, else "".
std::string check_suggestion(const std::string& word, const std::vector<std::string>& candidates);
