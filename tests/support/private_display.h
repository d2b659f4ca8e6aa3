// A virtual X display of the test's own, for the tests that show full-screen
// windows or drive a pointer and keyboard: their windows and key presses meet
// no other test's, so those tests run in parallel instead of one at a time on
// the shared display. The guard starts an Xvfb server, points DISPLAY at it
// for this process and the programs it starts, and stops it again (restoring
// DISPLAY) when it goes away. Each test is its own process under CTest, so
// nothing else in the process still talks to the shared display.
#pragma once
#include <sys/types.h>

#include <string>

class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when no server could be started (the test then fails
    // where it first needs the display).
    const std::string& name() const { return name_; }

private:
    pid_t server_ = -1;
    std::string name_;
    std::string previous_;   // DISPLAY before, restored at the end
    bool had_previous_ = false;
};
