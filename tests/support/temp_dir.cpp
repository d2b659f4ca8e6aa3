/*
 * Gives each TempDir a fresh folder and removes it, with its contents, on destruction. run_command
 * runs a shell command and appends its output to the caller's string.
 */
#include "temp_dir.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavtest-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    // If mkdtemp fails, `path` falls back to the system temporary folder itself.
    path = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Output is appended, not replaced. The result is -1 when popen fails or the command does not exit
// normally; otherwise it is the exit code.
int run_command(const std::string& command, std::string* output, bool merge_stderr) {
    std::string full = command + (merge_stderr ? " 2>&1" : "");
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (output) output->append(buffer, n);
    }
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
