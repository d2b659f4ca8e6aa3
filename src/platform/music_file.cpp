#include "platform/music_file.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/regular_file.h"

namespace {

constexpr const char* MUSIC_FOLDER = "music/";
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
            if (c - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*c == 0) return true;
            part = c + 1;
        }
    }
}

MusicFileResult music_file_open(const char* folder, const char* name, FILE** out) {
    *out = nullptr;
    if (!music_name_stays_inside(name)) return MusicFileResult::outside;
    const std::string beside = std::string(folder) + name;
    MusicFileResult opened = open_regular(beside, out);
    if (opened == MusicFileResult::missing) opened = open_regular(std::string(folder) + MUSIC_FOLDER + name, out);
    return opened;
}

bool music_file_is_ogg(FILE* file) {
    char magic[sizeof OGG_MAGIC] = {};
    if (std::fread(magic, 1, sizeof magic, file) != sizeof magic || std::memcmp(magic, OGG_MAGIC, sizeof magic) != 0)
        return false;
    std::rewind(file);
    return true;
}
