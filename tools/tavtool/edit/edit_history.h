// Undo and redo for the studio's edits: each step is the patches one edit
// (a whole drag) made against the text before it, with their inverse, so
// that undoing every step gives back that text byte for byte. Pure; depends
// on core/text_patch.
#pragma once
#include <string>
#include <vector>

#include "core/text_patch.h"

constexpr size_t EDIT_HISTORY_STEPS = 1000;   // the oldest step goes past this

struct EditStep {
    std::vector<TextPatch> patches;   // against the text before the step
    std::vector<TextPatch> inverse;   // against the text after it
    std::string what;                 // "move clip 2 of track 3"
};

struct EditHistory {
    std::vector<EditStep> done;     // oldest first
    std::vector<EditStep> undone;   // the next redo last
};

// A step made on `before`; the redo steps go.
void edit_history_push(EditHistory* history, const std::string& before, std::vector<TextPatch> patches,
                       std::string what);
// The text before the last step (`text` is the text after it), and the step
// moves to the redo list; false when there is none.
bool edit_history_undo(EditHistory* history, const std::string& text, std::string* out, std::string* what);
bool edit_history_redo(EditHistory* history, const std::string& text, std::string* out, std::string* what);
void edit_history_clear(EditHistory* history);
