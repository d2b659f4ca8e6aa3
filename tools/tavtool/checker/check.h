// The checker: finds likely mistakes in a demo document as the player loads
// it and words them like a compiler, LINE:COLUMN. The document is parsed by
// the player's own parser with its trace on (storage/xml.h); the rules are the
// tables the element handlers and the loader export (storage/xml_rules.h).
// Entries are read with the player's package reader, images decoded with
// stb_image and models parsed by the player's model reader; nothing needs
// OpenGL. `tavtool check` prints what it finds (checker/check_target); the
// preview refuses a reload on what makes a document malformed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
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

// What an entry the document names was found to be, read as an image or as
// a model: missing, not inflating (a model), not decoding or loading, or
// sound (an image with its shape).
enum CheckEntryState : uint8_t {
    CHECK_ENTRY_MISSING,
    CHECK_ENTRY_NOT_INFLATING,
    CHECK_ENTRY_BROKEN,
    CHECK_ENTRY_SOUND,
};
struct CheckEntryVerdict {
    CheckEntryState state;
    uint32_t width, height, channels;   // of a sound image
};

// Where a document's named files come from.
struct CheckEntries {
    FILE* package;      // the package, or the folder packed the way scripts/pack-sample packs it
    bool folder;        // names in messages are folder files rather than package entries
    std::map<std::string, std::string> unpackable;   // entry name -> why the folder file could not become it
    // Kept by a caller that checks documents against the same package again
    // and again (the language server): each entry is read, decoded or
    // loaded once ("image:NAME", "model:NAME"). Null: nothing kept.
    std::map<std::string, CheckEntryVerdict>* verdicts;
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

// How much of a document's text the player reads: up to its first zero byte.
size_t check_text_end(const std::string& text);

// What makes a document's text malformed, so that it does not load in the
// preview: the first diagnostic of check_document_xml that makes it so (one
// root element whose tags nest and close, comments closed, values in double
// quotes, no "/>" or ">" where the player's parser would end an element or
// tag, no text outside the root). The text is read as the player reads it
// (check_text_end). None when it loads.
std::optional<CheckDiagnostic> document_malformation(const std::string& text);

// Checks one document's text (`loading` for "loading.xmlz") as the player
// loads it: the XML, then every element against the rules.
CheckDocumentResult check_document(const std::string& text, bool loading, const CheckEntries& entries);

// The music a demo document names, looked for from `folder` (as
// music_file_open takes it) exactly as the player looks: the file found
// (empty when none can be opened) and what keeps it from playing: a name that leaves
// the folder, no such file (not reported for a folder of `sources`: the music
// ships beside the package), not a plain file, not Ogg Vorbis, not at 44100 Hz.
struct CheckMusic {
    std::string path;
    std::vector<CheckDiagnostic> diagnostics;
};
CheckMusic check_music(const CheckDocumentResult& result, const std::string& folder, bool sources);

// The closest of `candidates` to `word` when it is near enough to be a typo, else "".
std::string check_suggestion(const std::string& word, const std::vector<std::string>& candidates);
