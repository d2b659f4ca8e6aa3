/*
 * Finds and checks the demo's music file. music_name_stays_inside refuses names that could leave
 * the folder. music_file_open then tries each place from music_file_place in order, opening only
 * regular files through regular_file_open. music_file_is_ogg checks the first three bytes and
 * rewinds on a match, so the decoder reads from the start.
 */
#include "platform/music_file.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/regular_file.h"

namespace {

constexpr const char* MUSIC_PLACE_PREFIX[MUSIC_PLACES] = {"", "music/"};
constexpr char OGG_MAGIC[3] = {'O', 'g', 'g'};

MusicFileResult open_regular(const std::string& path, FILE** out) {
    switch (regular_file_open(path.c_str(), out)) {
    case RegularFileResult::opened: return MusicFileResult::opened;
    case RegularFileResult::not_regular: return MusicFileResult::not_regular;
    case RegularFileResult::missing: break;
    }
    return MusicFileResult::missing;
}

}  // namespace

bool music_name_stays_inside(const char* name) {
    if (name[0] == '/' || name[0] == '\\') return false;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;   // drive
    const char* part = name;
    for (const char* c = name;; ++c) {
        if (*c == '/' || *c == '\\' || *c == 0) {
            // A part is the text between separators; only a part that is exactly ".." fails, so
            // "a/../b" is refused while "a..b" passes.
            if (c - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*c == 0) return true;
            part = c + 1;
        }
    }
}

std::string music_file_place(const char* folder, const char* name, int place) {
    return std::string(folder) + MUSIC_PLACE_PREFIX[place] + name;
}

MusicFileResult music_file_open(const char* folder, const char* name, FILE** out, std::string* path) {
    *out = nullptr;
    if (path) path->clear();
    if (!music_name_stays_inside(name)) return MusicFileResult::outside;
    for (int place = 0; place < MUSIC_PLACES; ++place) {
        std::string candidate = music_file_place(folder, name, place);
        const MusicFileResult opened = open_regular(candidate, out);
        // Only missing moves on; not_regular ends the search, so a folder named like the file
        // beside the package hides the "music/" copy.
        if (opened == MusicFileResult::missing) continue;
        if (path) *path = std::move(candidate);
        return opened;
    }
    return MusicFileResult::missing;
}

bool music_file_is_ogg(FILE* file) {
    char magic[sizeof OGG_MAGIC] = {};
    if (std::fread(magic, 1, sizeof magic, file) != sizeof magic || std::memcmp(magic, OGG_MAGIC, sizeof magic) != 0)
        return false;
    // Rewinds only on a match; a failed check leaves the position after the bytes read.
    std::rewind(file);
    return true;
}
