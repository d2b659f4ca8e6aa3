// How a subcommand fails: it throws ToolFailure with the message
// "tavtool COMMAND: ..." and an exit status; main prints the message on
// standard error and exits with that status.
#pragma once
#include <string>

constexpr int EXIT_FAILED = 1;   // the command could not do what it was asked

struct ToolFailure {
    std::string message;   // printed as it is; empty when the command already said why
    int status = EXIT_FAILED;
};

[[noreturn]] inline void tool_fail(const char* command, const std::string& message, int status = EXIT_FAILED) {
    throw ToolFailure{"tavtool " + std::string(command) + ": " + message, status};
}
