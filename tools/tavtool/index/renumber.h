// Renumbering: a record of a pool inserted, deleted or moved, and every
// handle rewritten so that it still names the record it named. The result is
// text patches against the original text (core/text_patch.h): the element's
// own move, and a new number for each handle that changes. A handle that
// would name a deleted record is listed (the caller refuses until told) and
// its patch sets it to 0, which names nothing. Pure; `tavtool renumber` and
// the language server's code actions apply the patches.
//
// What changes, for a pool of n records:
// - insert at p (1..n+1): handles naming p..n name one more; one naming n+1,
//   which named nothing, names n+2 (still nothing). The new element goes
//   before record p's element, or after record n's, or, in a pool without
//   records, before the first element the loader reads (so that everything
//   that reads it comes later); its own handles stay as written.
// - delete p: handles naming p are dangling; those naming p+1..n name one less.
// - move p to q: the element goes before record q's (q < p) or after it
//   (q > p); handles naming p name q, those between move by one towards p.
// Handles that name nothing otherwise, and 0, stay. An element standing on
// lines of its own (blanks before it, blanks or comments after it) moves and
// goes with its whole lines, indented as the record it is put beside.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text_patch.h"
#include "index/document_index.h"

enum RenumberAction : uint8_t {
    RENUMBER_INSERT,
    RENUMBER_DELETE,
    RENUMBER_MOVE,
};

struct RenumberRequest {
    RenumberAction action = RENUMBER_INSERT;
    XmlPool pool = XML_POOL_NONE;
    uint32_t position = 0;   // insert: the new record's handle; delete, move: the record's
    uint32_t to = 0;         // move: the handle it gets
    std::string element;     // insert: the new element's text, one element of the pool
};

struct RenumberedHandle {
    size_t handle;    // index into the index's handles
    int64_t number;   // what it becomes (0 for a dangling one)
};

struct RenumberResult {
    std::string error;                        // not empty: the request cannot be done (nothing else is set)
    std::vector<TextPatch> patches;           // against the original text, in order
    std::vector<size_t> dangling;             // delete: the handles (indices into the index) naming the record
    std::vector<RenumberedHandle> changed;    // every handle given another number (dangling ones too), in order
};

// `index` must be the index of `text`.
RenumberResult renumber(const std::string& text, const DocumentIndex& index, const RenumberRequest& request);
