#include "platform/music_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

constexpr const char* MUSIC_FOLDER = "music/";
constexpr char OGG_MAGIC[3] = {'O', 'g', 'g'};

// The open itself must not wait for a FIFO's writer.
MusicFileResult open_regular(const std::string& path, FILE** out) {
    *out = nullptr;
#ifdef _WIN32
    struct _stat info;
    if (_stat(path.c_str(), &info) != 0) return MusicFileResult::missing;
    if (!(info.st_mode & _S_IFREG)) return MusicFileResult::not_regular;
    *out = fopen(path.c_str(), "rb");
    return *out ? MusicFileResult::opened : MusicFileResult::missing;
#else
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return MusicFileResult::missing;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return MusicFileResult::not_regular;
    }
    *out = fdopen(fd, "rb");
    if (!*out) {
        close(fd);
        return MusicFileResult::missing;
    }
    return MusicFileResult::opened;
#endif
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
