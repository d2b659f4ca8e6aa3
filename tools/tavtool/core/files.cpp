// The tool's files: reading one whole, writing one through a temporary file,
// and bytes read as a stream. Depends on POSIX file calls (the temporary file)
// and core/interrupt (removing it when a signal ends the run); std::filesystem
// replaces the result.
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/interrupt.h"
#include "storage/package.h"

namespace {

constexpr size_t READ_CHUNK = 65536;

}  // namespace

bool read_whole_file(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        *error = path + ": is a directory";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    out->clear();
    uint8_t chunk[READ_CHUNK];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) out->insert(out->end(), chunk, chunk + n);
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        *error = path + ": read error";
        return false;
    }
    return true;
}

bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error,
                           int mode) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = path + ": cannot create a temporary file: " + std::strerror(errno);
        return false;
    }
    interrupt_guard_temp(temp.c_str());
#ifndef _WIN32
    // The permissions asked for, or those a plain new file would get.
    if (mode >= 0) {
        fchmod(fd, mode_t(mode) & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
#else
    (void)mode;
#endif
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    const bool closed = close(fd) == 0;
    if (written != bytes.size() || !closed) {
        *error = path + ": write failed: " + std::strerror(errno);
        unlink(temp.c_str());
        interrupt_guard_temp(nullptr);
        return false;
    }
    // Unlike the C library's rename on Windows, this replaces an existing file.
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) unlink(temp.c_str());
    interrupt_guard_temp(nullptr);
    if (ec) {
        *error = path + ": " + ec.message();
        return false;
    }
    return true;
}

bool output_folder_ready(const std::string& folder, std::string* error, bool* created) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
        *error = folder + " is not a folder";
        return false;
    }
    const bool made = fs::create_directories(folder, ec);
    if (created) *created = made;
    if (ec) {
        *error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
#ifdef _WIN32
    // Windows folders have no search permission, and its access() refuses X_OK.
    constexpr int FOLDER_ACCESS = W_OK;
#else
    constexpr int FOLDER_ACCESS = W_OK | X_OK;
#endif
    if (access(folder.c_str(), FOLDER_ACCESS) != 0) {
        *error = "cannot write into " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

FILE* memory_stream(std::vector<uint8_t>* bytes) {
#ifdef _WIN32
    FILE* stream = std::tmpfile();
    if (stream && (std::fwrite(bytes->data(), 1, bytes->size(), stream) != bytes->size() || std::fflush(stream) != 0)) {
        std::fclose(stream);
        return nullptr;
    }
    if (stream) std::rewind(stream);
    return stream;
#else
    return fmemopen(bytes->data(), bytes->size(), "rb");
#endif
}

std::string music_folder_of(const std::string& source, bool is_folder) {
    if (!is_folder) return package_folder(source.c_str());
    if (source.empty() || source.back() == '/') return source;
    return source + "/";
}
