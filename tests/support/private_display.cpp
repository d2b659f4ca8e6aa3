// Starting and stopping a test's own Xvfb (see private_display.h).
#include "private_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The shared display's screen: as large as the one scripts/test starts, so a
// test sees the same desktop on either.
constexpr const char* SCREEN = "1280x1024x24";
constexpr int READY_TIMEOUT_S = 30;   // a loaded machine can take seconds to start a server

}  // namespace

PrivateDisplay::PrivateDisplay() {
    if (const char* display = std::getenv("DISPLAY")) {
        previous_ = display;
        had_previous_ = true;
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    server_ = fork();
    if (server_ == 0) {
        // The server writes its display number to the pipe once it accepts
        // clients; -displayfd also picks a free number. -noreset: it would
        // reset whenever its last client leaves, and a client connecting just
        // then fails.
        dup2(ready[1], 3);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (server_ < 0) {
        close(ready[0]);
        return;
    }
    std::string number;
    alarm(READY_TIMEOUT_S);   // a server that never answers ends the read instead of the test
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    alarm(0);
    close(ready[0]);
    if (number.empty()) {
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        server_ = -1;
        return;
    }
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    if (had_previous_) setenv("DISPLAY", previous_.c_str(), 1);
    else unsetenv("DISPLAY");
}
