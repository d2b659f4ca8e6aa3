// A temporary folder removed with everything in it when the guard goes away.
#pragma once
#include <filesystem>
#include <string>

struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path file(const std::string& name) const { return path / name; }
};

// Runs a shell command, returns its exit status and collects standard output
// (and standard error when merge_stderr is set).
int run_command(const std::string& command, std::string* output, bool merge_stderr = false);
