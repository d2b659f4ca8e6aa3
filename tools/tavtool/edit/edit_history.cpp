// Undo and redo as patch lists and their inverses. Depends on core/text_patch.
#include "edit/edit_history.h"

void edit_history_push(EditHistory* history, const std::string& before, std::vector<TextPatch> patches,
                       std::string what) {
    // An empty patch list records nothing and leaves the redo list as it is.
    if (patches.empty()) return;
    EditStep step;
    // The inverse is computed against `before` while the patches are still in hand, before they
    // move into the step.
    step.inverse = text_patches_inverse(before, patches);
    step.patches = std::move(patches);
    step.what = std::move(what);
    history->done.push_back(std::move(step));
    // Past EDIT_HISTORY_STEPS the oldest step is dropped from the front, so the list stays at that
    // size.
    if (history->done.size() > EDIT_HISTORY_STEPS) history->done.erase(history->done.begin());
    // Any new step makes the undone steps unreachable, so they are discarded.
    history->undone.clear();
}

namespace {

// The last step of `from` applied (its inverse when undoing) and moved to `to`.
bool step(std::vector<EditStep>* from, std::vector<EditStep>* to, bool undo, const std::string& text, std::string* out,
          std::string* what) {
    if (from->empty()) return false;
    bool ok = false;
    *out = text_patches_apply(text, undo ? from->back().inverse : from->back().patches, &ok);
    // If the patches do not apply to `text`, the step stays in its list and neither list changes.
    if (!ok) return false;
    *what = from->back().what;
    // The step moves to the other list, so redo replays what undo took back.
    to->push_back(std::move(from->back()));
    from->pop_back();
    return true;
}

}  // namespace

bool edit_history_undo(EditHistory* history, const std::string& text, std::string* out, std::string* what) {
    return step(&history->done, &history->undone, true, text, out, what);
}

bool edit_history_redo(EditHistory* history, const std::string& text, std::string* out, std::string* what) {
    return step(&history->undone, &history->done, false, text, out, what);
}

void edit_history_clear(EditHistory* history) {
    history->done.clear();
    history->undone.clear();
}
