// The studio's editing of one document file: an edit request applied to the
// file's text and written at once (edit/edit_file.h), drags merged into one
// undo step, undo and redo, and what happens when the author's editor saved
// in between: the edit is made again on the new text (the clip found there
// by its element's text, its times aside) or refused when the clip is gone;
// the undo steps made before that change no longer apply and go. A session
// opened on a package is read-only and refuses every edit with why. Pure
// apart from the file; depends on the edit map, the clip edits, the history
// and the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit_clip.h"
#include "edit/edit_file.h"
#include "edit/edit_history.h"
#include "edit/edit_map.h"

enum EditKind : uint8_t {
    EDIT_MOVE = 0,       // clip to start at `time`
    EDIT_RESIZE = 1,     // clip's length to `time`
    EDIT_TO_TRACK = 2,   // clip to track `to`, starting at `time`
    EDIT_CAMERA = 3,     // clip's camera to `values`
    EDIT_VALUE = 4,      // the bytes of each of `spans` to its text in `values_text`
};

struct EditRequest {
    EditKind kind = EDIT_MOVE;
    uint32_t track = 0;   // 0-based
    uint32_t clip = 0;    // 1-based
    uint32_t to = 0;      // 0-based
    int64_t time = 0;
    std::string values[CAMERA_VALUE_COUNT];
    std::vector<EditSpan> spans;
    std::vector<std::string> values_text;
};

struct EditSession {
    EditFile file;
    bool open = false;
    std::string read_only;          // not empty: every edit is refused with this
    EditHistory history;
    bool dragging = false;
    std::string base;               // the text the drag started from
    EditMap base_map;
    std::string drag_key;           // the dragged clip's element, its times aside
    std::string drag_what;
    std::vector<TextPatch> drag_patches;   // against base: what the file holds now
    std::string message;            // the last edit's refusal, limit or note ("" when it went as asked)
    uint32_t writes = 0;
};

// Opens the document file for editing; false with a message when it cannot be read.
bool edit_session_open(EditSession* session, const std::string& path, std::string* error);
// A session on something the studio must not write (a package): `why` is
// what every edit is refused with.
void edit_session_read_only(EditSession* session, const std::string& why);

// The edit made and written. `drag`: one update of a drag, merged with the
// others into one undo step when edit_session_drag_end comes; each update is
// made against the text the drag started from. The result's refused or
// stopped also go to session->message.
EditResult edit_session_apply(EditSession* session, const EditRequest& request, bool drag);
void edit_session_drag_end(EditSession* session);
// False with session->message when there is nothing to undo (or redo) or it
// cannot be written.
bool edit_session_undo(EditSession* session);
bool edit_session_redo(EditSession* session);

// The edit's result on a text and its map, without the session.
EditResult edit_request_result(const std::string& text, const EditMap& map, const EditRequest& request);
