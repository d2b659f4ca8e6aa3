// The checker: finds likely mistakes in a demo document as the player loads
// it and words them like a compiler, LINE:COLUMN. The document is parsed by
// the player's own parser with its trace on (storage/xml.h); the rules are the
// tables the element handlers and the loader export (storage/xml_rules.h).
// Entries are read with the player's package reader, images decoded with
// stb_image and models parsed by the player's model reader; nothing needs
// OpenGL. `tavtool check` prints what it finds; the preview refuses a reload
// on what makes a document malformed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct CheckDiagnostic {
    int32_t line;      // 1-based; 0 when the message is about the whole file
    int32_t column;    // 1-based, in characters
    bool error;        // else a warning
    std::string message;
    bool malformed = false;   // the text is not the XML it looks like (the preview will not load it)
};

// Line and column (1-based, columns in UTF-8 characters) of a byte offset.
struct CheckLines {
    const std::string* text;
    std::vector<size_t> starts;
    explicit CheckLines(const std::string& source);
    void locate(size_t offset, int32_t* line, int32_t* column) const;
};

// Where a document's named files come from.
struct CheckEntries {
    FILE* package;      // the package, or the folder packed the way scripts/pack-sample packs it
    bool folder;        // names in messages are folder files rather than package entries
    std::map<std::string, std::string> unpackable;   // entry name -> why the folder file could not become it
};

struct CheckDocumentResult {
    std::vector<CheckDiagnostic> diagnostics;   // by line and column
    bool music_named;           // a Music section the loader reads gives "file"
    std::string music_file;     // as the player keeps it
    int32_t music_line, music_column;
};

// The XML problems of a document's text alone (how the player's parser reads
// it, the root element), by line and column.
std::vector<CheckDiagnostic> check_document_xml(const std::string& text);

// Checks one document's text (`loading` for "loading.xmlz") as the player
// loads it: the XML, then every element against the rules.
CheckDocumentResult check_document(const std::string& text, bool loading, const CheckEntries& entries);

// Why a music file cannot be played as the player plays it: missing, not a
// plain file, not Ogg Vorbis or not at 44100 Hz. Empty when it plays.
std::string check_music_file(const std::string& path);

// The closest of `candidates` to `word` when it is near enough to be a typo, else "".
std::string check_suggestion(const std::string& word, const std::vector<std::string>& candidates);
