// How a subcommand fails: it throws CLI::RuntimeError with the message
// "tavtool COMMAND: ..." and an exit status; main prints the message on
// standard error and exits with that status.
#pragma once
#include <CLI/CLI.hpp>

#include <string>

constexpr int EXIT_FAILED = 1;   // the command could not do what it was asked

[[noreturn]] inline void tool_fail(const char* command, const std::string& message, int status = EXIT_FAILED) {
    throw CLI::RuntimeError("tavtool " + std::string(command) + ": " + message, status);
}
