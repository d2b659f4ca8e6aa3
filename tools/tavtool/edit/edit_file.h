// The document file the studio edits, written safely: before each write the
// file is compared with the text last read from it, and a file that changed
// since (the author's editor saved) is read again instead of overwritten, so
// that no text the studio has not read is ever written over. Writes go
// through core/files' atomic writer (a temporary file in the same folder,
// renamed into place, nothing left behind on failure) and keep the file's
// permissions. Depends on core/files and POSIX stat.
#pragma once
#include <string>

struct EditFile {
    std::string path;
    std::string text;     // as last read or written
    int mode = -1;        // the file's permission bits
};

// Reads the file; false with a message when it cannot be read.
bool edit_file_open(EditFile* file, const std::string& path, std::string* error);

enum EditWriteStatus : uint8_t {
    EDIT_WRITTEN = 0,          // the file holds `text` now
    EDIT_CHANGED_OUTSIDE = 1,  // the file no longer holds what was last read: it is read again
                               // into file->text and nothing is written
    EDIT_WRITE_FAILED = 2,     // nothing changed on disk; `error` says why
};
EditWriteStatus edit_file_write(EditFile* file, const std::string& text, std::string* error);

// Whether the file still holds what was last read (false when it cannot be read).
bool edit_file_unchanged(const EditFile* file);
