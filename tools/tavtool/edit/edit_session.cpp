// The studio's edit session: requests made and written, drags, undo, and
// the author's editor saving in between. Depends on the edit map, clip
// edits, history and file.
#include "edit/edit_session.h"

#include <filesystem>

namespace {

// A clip's element with its gap and length cut out: the same clip whatever
// times a drag or the author gave it since.
std::string clip_key(const std::string& text, const EditClip& c) {
    // Builds the key by copying the element's bytes and putting one '\x01' in place of each of the
    // gap's and length's value bytes. For example, `<Clip space_before="5" length="10">` and the
    // same element with 7 and 12 give the same key, so a drag or a hand edit of the times keeps
    // the clip recognisable.
    std::string key;
    size_t at = c.element.begin;
    EditSpan cuts[2] = {c.gap_value, c.length_value};
    // The spans are put in text order so the copy only moves forward through the element,
    // whichever attribute is written first.
    if (cuts[1].begin < cuts[0].begin) std::swap(cuts[0], cuts[1]);
    for (const EditSpan& cut : cuts) {
        // A span that is absent, or that starts before the bytes already copied, is not cut: its
        // bytes stay in the key as they are.
        if (!cut.present() || cut.begin < at) continue;
        key.append(text, at, cut.begin - at);
        key += '\x01';
        at = cut.end;
    }
    key.append(text, at, c.element.end - at);
    return key;
}

// The label becomes the undo step's name (drag_what), which undo and redo show as "undone: ..."
// and "redone: ...". The track is shown 1-based and the clip is already 1-based, so track 0, clip
// 2 reads "clip 2 of track 1".
std::string what_of(const EditRequest& r) {
    const std::string clip = "clip " + std::to_string(r.clip) + " of track " + std::to_string(r.track + 1);
    switch (r.kind) {
        case EDIT_MOVE: return "move " + clip;
        case EDIT_RESIZE: return "length of " + clip;
        case EDIT_TO_TRACK: return "move " + clip + " to track " + std::to_string(r.to + 1);
        case EDIT_CAMERA: return "camera of " + clip;
        case EDIT_VALUE: return "curve";
    }
    return "edit";
}

// Only a curve value edit is not tied to a clip; it gets no drag_key and is never found again
// after an outside change.
bool is_clip_edit(const EditRequest& r) { return r.kind != EDIT_VALUE; }

// The request's clip found again in a text that changed outside: the clip
// whose element is the same apart from its times, on its own track nearest
// its old place, else on any track. False when none is.
bool find_again(const EditMap& map, const std::string& text, const std::string& key, EditRequest* r) {
    // A malformed map sets no tracks, so there is nothing to search.
    if (!map.malformed.empty()) return false;
    int64_t best = -1;
    uint32_t best_track = 0, best_clip = 0;
    for (uint32_t t = 0; t < TRACK_COUNT; ++t)
        for (size_t k = 0; k < map.tracks[t].clips.size(); ++k) {
            if (clip_key(text, map.tracks[t].clips[k]) != key) continue;
            // Being on another track costs 100000, so a match on the clip's own track wins over
            // one elsewhere unless the clip numbers are that far apart. For example, a request for
            // track 2, clip 3 scores track 2, clip 5 as 2 and track 0, clip 3 as 100000, and picks
            // track 2, clip 5. On a tie the strict < keeps the first match, which has the lowest
            // track and then the lowest clip.
            const int64_t distance = (t == r->track ? 0 : 100000) + std::llabs(int64_t(k + 1) - int64_t(r->clip));
            if (best < 0 || distance < best) {
                best = distance;
                best_track = t;
                best_clip = uint32_t(k + 1);
            }
        }
    // With no match, `r` is left untouched.
    if (best < 0) return false;
    r->track = best_track;
    r->clip = best_clip;
    return true;
}

// A refusal takes precedence over a limit the edit met; an edit that went as asked leaves the
// message "".
void note(EditSession* s, const EditResult& result) {
    s->message = !result.refused.empty() ? result.refused : result.stopped;
}

}  // namespace

// Resetting the session also drops any history and drag left over from a previous document; `open`
// is false when the file cannot be read.
bool edit_session_open(EditSession* session, const std::string& path, std::string* error) {
    *session = EditSession{};
    session->open = edit_file_open(&session->file, path, error);
    return session->open;
}

// No file is opened, so `open` stays false, and read_only is what every later edit and undo
// reports.
void edit_session_read_only(EditSession* session, const std::string& why) {
    *session = EditSession{};
    session->read_only = why;
}

// A curve value edit uses only `spans` and `values_text`, not the track and clip. A kind outside
// the enum gives an empty result, which writes nothing.
EditResult edit_request_result(const std::string& text, const EditMap& map, const EditRequest& r) {
    switch (r.kind) {
        case EDIT_MOVE: return edit_move_clip(text, map, r.track, r.clip, r.time);
        case EDIT_RESIZE: return edit_resize_clip(text, map, r.track, r.clip, r.time);
        case EDIT_TO_TRACK: return edit_move_clip_to_track(text, map, r.track, r.clip, r.to, r.time);
        case EDIT_CAMERA: return edit_set_camera(text, map, r.track, r.clip, r.values);
        case EDIT_VALUE: return edit_set_values(text, map, r.spans, r.values_text);
    }
    return EditResult{};
}

EditResult edit_session_apply(EditSession* s, const EditRequest& request, bool drag) {
    EditResult result;
    if (!s->read_only.empty() || !s->open) {
        result.refused = s->read_only.empty() ? "no document is open for editing" : s->read_only;
        note(s, result);
        return result;
    }
    // An edit of its own ends a drag that is still going: the drag's step first.
    if (!drag && s->dragging) edit_session_drag_end(s);
    // The base is taken anew for a plain edit and for a drag's first update only. Later updates
    // reuse it, so each update's patches are made against the drag's starting text and replace the
    // previous update's patches rather than adding to them.
    if (!drag || !s->dragging) {
        s->base = s->file.text;
        s->base_map = edit_map(s->base);
        if (!s->base_map.malformed.empty()) {
            result.refused = std::filesystem::path(s->file.path).filename().string() + ":" + s->base_map.malformed +
                             ": the studio edits only a document that loads";
            note(s, result);
            return result;
        }
        // drag_key stays empty for a value edit or a clip the map cannot place; find_again is then
        // skipped while dragging.
        s->drag_patches.clear();
        s->drag_key.clear();
        std::string why;
        if (is_clip_edit(request))
            if (const EditClip* c = edit_clip(s->base_map, request.track, request.clip, &why))
                s->drag_key = clip_key(s->base, *c);
        s->drag_what = what_of(request);
        s->dragging = drag;
    }
    EditRequest r = request;
    // A drag keeps finding its clip where it found it at the start.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Within a drag, the base may have been replaced by an outside save during an earlier
        // update, so the clip is relocated in the current base before the request is made.
        if (attempt == 0 && drag && !s->drag_key.empty())
            find_again(s->base_map, s->base, s->drag_key, &r);
        result = edit_request_result(s->base, s->base_map, r);
        if (!result.refused.empty()) break;
        // When a drag update yields no patches but an earlier update did write some, the loop
        // still goes on and writes the base itself, undoing those earlier patches.
        if (result.patches.empty() && s->drag_patches.empty()) break;   // nothing to write
        // The patches are applied to the base, not to the file's current text, which is what lets
        // each drag update supersede the one before it.
        const std::string text = text_patches_apply(s->base, result.patches);
        std::string error;
        const EditWriteStatus status = edit_file_write(&s->file, text, &error);
        if (status == EDIT_WRITTEN) {
            ++s->writes;
            // From here on drag_patches describe how the file differs from the base; drag_end
            // turns them into one undo step against that base.
            s->drag_patches = result.patches;
            break;
        }
        if (status == EDIT_WRITE_FAILED) {
            result.refused = "not written: " + error;
            result.patches.clear();
            break;
        }
        // The author's editor saved: start again from its text, the old
        // steps no longer apply.
        edit_history_clear(&s->history);
        s->base = s->file.text;
        s->base_map = edit_map(s->base);
        s->drag_patches.clear();
        // A second outside change in a row ends the attempt instead of looping.
        if (attempt == 1) {
            result.refused = "the file changed again while it was being written: the edit is not made";
            result.patches.clear();
            break;
        }
        if (!s->base_map.malformed.empty()) {
            result.refused = "the file changed outside the studio and does not load: " +
                             std::filesystem::path(s->file.path).filename().string() + ":" + s->base_map.malformed;
            result.patches.clear();
            break;
        }
        // The clip is looked up by the key taken from the old base. When that succeeds, `r` now
        // names the clip's place in the new text and the second attempt uses it.
        if (is_clip_edit(request) && !find_again(s->base_map, s->base, s->drag_key, &r)) {
            result.refused = "the file changed outside the studio and the clip is gone from it: the edit is not made";
            result.patches.clear();
            break;
        }
        // A value edit's spans are byte offsets into the old text, so they cannot be carried over
        // to the new one.
        if (!is_clip_edit(request)) {
            result.refused = "the file changed outside the studio: the value is read again, the edit is not made";
            result.patches.clear();
            break;
        }
    }
    note(s, result);
    // A plain edit becomes its own undo step at once; a drag waits for edit_session_drag_end.
    if (!drag) edit_session_drag_end(s);
    return result;
}

void edit_session_drag_end(EditSession* s) {
    // Nothing is pushed when the drag wrote nothing, for example when every update was refused or
    // the write failed.
    if (!s->drag_patches.empty()) edit_history_push(&s->history, s->base, std::move(s->drag_patches), s->drag_what);
    s->drag_patches.clear();
    s->dragging = false;
}

namespace {

bool step_back_or_forth(EditSession* s, bool undo) {
    if (!s->read_only.empty() || !s->open) {
        s->message = s->read_only.empty() ? "no document is open for editing" : s->read_only;
        return false;
    }
    // Ending a drag first puts its step into the history, so undo reverses the drag itself.
    edit_session_drag_end(s);
    std::string text, what;
    // The history is given the file's current text and returns the text to write, along with the
    // step's name.
    const bool have = undo ? edit_history_undo(&s->history, s->file.text, &text, &what)
                           : edit_history_redo(&s->history, s->file.text, &text, &what);
    if (!have) {
        s->message = undo ? "nothing to undo" : "nothing to redo";
        return false;
    }
    std::string error;
    const EditWriteStatus status = edit_file_write(&s->file, text, &error);
    if (status == EDIT_WRITTEN) {
        ++s->writes;
        s->message = (undo ? "undone: " : "redone: ") + what;
        return true;
    }
    // Put the step back where it was; a change outside ends the history.
    std::string ignored;
    // The write failed after the history had already moved a step, so the opposite call moves it
    // back. When the failure was an outside change, the history is cleared right after anyway.
    if (undo) edit_history_redo(&s->history, text, &ignored, &what);
    else edit_history_undo(&s->history, text, &ignored, &what);
    if (status == EDIT_CHANGED_OUTSIDE) {
        edit_history_clear(&s->history);
        s->message = "the file changed outside the studio: its undo steps no longer apply";
    } else {
        s->message = "not written: " + error;
    }
    return false;
}

}  // namespace

bool edit_session_undo(EditSession* s) { return step_back_or_forth(s, true); }
bool edit_session_redo(EditSession* s) { return step_back_or_forth(s, false); }
