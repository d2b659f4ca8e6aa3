// The document index: the records a demo or loading document makes that
// handles name, and every handle in its text with the record it names, from
// the player's traced parse (checker/check_walk.h) and the rules tables.
// What is a handle, which pool it names (also where a type picks the pool),
// which children are read: the tables say, the index restates nothing.
//
// Where records are shared: nowhere. The player loads the loading document
// and the demo document into a Demo each, so a handle names a record of its
// own document; an index is one document's. A record is an element the
// loader dispatches to a pool (Layer, ProceduralTexture, Model, Variable,
// Light, Effect2D, Bitmap, Cubemap, Font, TETexture, Material, Genmesh,
// Scene), found as the loader walks (the first section's elements, then
// each later section's, Music and LoadingScreen sections passed over), its
// handle its 1-based position among the elements of its pool; past the
// pool's 4096 records an element makes none. A handle is a value a table
// marks as one, in an element the rules reach: the elements of the pools and
// the tracks, and their children as their rules take them (also past the
// number the handler reads, so that renumbering keeps them in step). 0
// names nothing on purpose; a number with no record names none.
//
// Pure and window-free: the language server and the studio build on it,
// `tavtool renumber` uses its renumbering (index/renumber.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/xml_rules.h"

struct ParsedDocument;

// Places are byte offsets into the text, and lines and columns as the
// checker counts them (1-based; a column counts UTF-8 characters, not the
// UTF-16 units an LSP client counts by default: convert from the offsets).
struct IndexRecord {
    XmlPool pool;
    uint32_t position;           // 1-based among the records of its pool: its handle
    std::string name;            // the attribute its rules mark as its name, as written ("" without one)
    size_t begin;                // the "<" of its start tag
    size_t end;                  // one past its end tag or "/>" (the text's end when never closed)
    int32_t line, column;        // of begin
    int32_t end_line, end_column;   // of end
};

struct IndexHandle {
    XmlPool pool;                 // the pool it names
    int64_t value;                // the number as the record keeps it
    int32_t record;               // index into DocumentIndex::records of the record it names; -1: none
    size_t begin, end;            // the number's bytes, as the player's reader takes them (empty when it
                                  // finds no digits: then at the first byte that is not a blank)
    size_t text_begin, text_end;  // the attribute's value, or the element's text, that holds it
    int32_t line, column;         // of begin
    std::string attribute;        // the attribute's name ("u3"); "" for the element's text
    const XmlValueRule* rule;     // the rule that makes it a handle
    const XmlElementRule* element;   // the rules of the element that holds it
    size_t element_begin;         // the "<" of that element
    int32_t holder;               // index into records of the record whose element holds it; -1 in a track
};

// An element the rules reach, with the rules it is read by (for completion
// and hover: which attributes and children it takes, what each value is).
struct IndexElement {
    const XmlElementRule* rule;
    size_t begin, end;            // as a record's
    int32_t holder;               // the record it is or belongs to; -1 in a track
};

struct DocumentIndex {
    std::vector<IndexRecord> records;   // in document order
    std::vector<IndexHandle> handles;   // in document order
    std::vector<IndexElement> elements; // in document order (a parent before its children)
    std::vector<uint32_t> by_pool[XML_POOL_COUNT];   // indices into records, by position - 1
    // Where a record of a pool that has none goes: before the first element
    // of the first section the loader reads (SIZE_MAX: no such element).
    size_t first_element = SIZE_MAX;
};

// The index of a parsed document (its text stays the caller's).
DocumentIndex document_index(const ParsedDocument& doc);
// The same, parsing `text` first.
DocumentIndex document_index(const std::string& text);

// The record `handle` names among a pool's, or null.
const IndexRecord* index_record(const DocumentIndex& index, XmlPool pool, int64_t handle);
// The handle whose number or value holds the byte at `offset` (or ends just before it), or null.
const IndexHandle* index_handle_at(const DocumentIndex& index, size_t offset);
// The innermost element the rules reach that holds the byte at `offset`, or null.
const IndexElement* index_element_at(const DocumentIndex& index, size_t offset);
// The handles that name records[record], in document order (indices into handles).
std::vector<size_t> index_references(const DocumentIndex& index, int32_t record);
// The pool of records an element name makes ("Variable"), or XML_POOL_NONE.
XmlPool index_pool_named(const std::string& element_name);
// The element name of a pool's records ("Variable").
const char* index_pool_name(XmlPool pool);
