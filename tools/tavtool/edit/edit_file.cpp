// Safe writes of the edited document. Depends on core/files and POSIX stat.
#include "edit/edit_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "core/files.h"

namespace {

bool read_text(const std::string& path, std::string* out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, &bytes, error)) return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace

bool edit_file_open(EditFile* file, const std::string& path, std::string* error) {
    file->path = path;
    if (!read_text(path, &file->text, error)) return false;
    struct stat st {};
    // Only the permission bits (mask 07777) are kept, for the writer to reuse; a failed stat
    // leaves -1.
    file->mode = stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    return true;
}

bool edit_file_unchanged(const EditFile* file) {
    std::string now, error;
    return read_text(file->path, &now, &error) && now == file->text;
}

EditWriteStatus edit_file_write(EditFile* file, const std::string& text, std::string* error) {
    std::string now;
    // The file on disk is read again and compared with the last known text before anything is
    // written.
    if (!read_text(file->path, &now, error)) return EDIT_WRITE_FAILED;
    if (now != file->text) {
        // The caller gets the outside version in file->text and has to apply its edit again
        // against it.
        file->text = std::move(now);
        return EDIT_CHANGED_OUTSIDE;
    }
    struct stat st {};
    // Stat runs again so a permission change made since opening is kept; if stat fails, the
    // earlier mode stays.
    if (stat(file->path.c_str(), &st) == 0) file->mode = int(st.st_mode & 07777);
    if (!write_file_atomically(file->path, std::vector<uint8_t>(text.begin(), text.end()), error, file->mode))
        return EDIT_WRITE_FAILED;
    // The text is recorded only after the write succeeds, so the next comparison matches the disk.
    file->text = text;
    return EDIT_WRITTEN;
}
