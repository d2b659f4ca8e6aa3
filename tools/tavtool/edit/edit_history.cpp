// Undo and redo as patch lists and their inverses. Depends on core/text_patch.
#include "edit/edit_history.h"

void edit_history_push(EditHistory* history, const std::string& before, std::vector<TextPatch> patches,
                       std::string what) {
    if (patches.empty()) return;
    EditStep step;
    step.inverse = text_patches_inverse(before, patches);
    step.patches = std::move(patches);
    step.what = std::move(what);
    history->done.push_back(std::move(step));
    if (history->done.size() > EDIT_HISTORY_STEPS) history->done.erase(history->done.begin());
    history->undone.clear();
}

bool edit_history_undo(EditHistory* history, const std::string& text, std::string* out, std::string* what) {
    if (history->done.empty()) return false;
    bool ok = false;
    *out = text_patches_apply(text, history->done.back().inverse, &ok);
    if (!ok) return false;
    *what = history->done.back().what;
    history->undone.push_back(std::move(history->done.back()));
    history->done.pop_back();
    return true;
}

bool edit_history_redo(EditHistory* history, const std::string& text, std::string* out, std::string* what) {
    if (history->undone.empty()) return false;
    bool ok = false;
    *out = text_patches_apply(text, history->undone.back().patches, &ok);
    if (!ok) return false;
    *what = history->undone.back().what;
    history->done.push_back(std::move(history->undone.back()));
    history->undone.pop_back();
    return true;
}

void edit_history_clear(EditHistory* history) {
    history->done.clear();
    history->undone.clear();
}
