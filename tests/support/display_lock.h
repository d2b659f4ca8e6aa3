// Serialises the tests that show windows on the shared test display or drive
// its pointer and keyboard: the test programs run in parallel on one virtual X
// server, and a full-screen player window or a held key would disturb another
// test's input. The lock is a file lock per display, released when its holder
// ends (even by a crash).
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class DisplayLock {
public:
    DisplayLock() {
        const char* display = getenv("DISPLAY");
        const std::string name = std::string("tavilon-display") + (display ? display : "") + ".lock";
        const std::string path = (std::filesystem::temp_directory_path() / name).string();
        fd_ = open(path.c_str(), O_RDWR | O_CREAT, 0666);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~DisplayLock() {
        if (fd_ >= 0) close(fd_);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    int fd_ = -1;
};
