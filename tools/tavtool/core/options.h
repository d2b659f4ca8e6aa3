// A subcommand's command line as data: its name, summary and options, each
// option bound to a field of the subcommand's own options record. main.cpp,
// the one file that sees the command-line parser, turns these rows into the
// parser's options; the subcommands never see the parser.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// What a value must be, beyond its type.
enum OptionCheck : uint8_t {
    OPTION_ANY,
    OPTION_EXISTING_FILE,
    OPTION_EXISTING_PATH,   // a file or a folder
    OPTION_ONE_OF,          // one of `one_of`
    OPTION_RANGE,           // from `low` to `high`, in the target's type
    OPTION_POSITIVE,
    OPTION_NON_NEGATIVE,
};

// Where a value goes; a bool is a flag, a vector takes every value given.
using OptionTarget = std::variant<bool*, int*, uint32_t*, double*, std::string*, std::vector<std::string>*,
                                  std::vector<uint32_t>*>;

struct OptionRow {
    std::string name{};   // "PKG" (positional) or "--size"
    OptionTarget target{};
    std::string help{};
    bool required = false;
    OptionCheck check = OPTION_ANY;
    std::vector<std::string> one_of{};
    double low = 0;
    double high = 0;
    char delimiter = 0;   // a vector's values may also come as one argument split here
    std::string excludes{};   // an option above this one that may not be given with it
};

struct CommandRow {
    std::string name{};
    std::string summary{};
    std::vector<OptionRow> options{};
    std::string footer{};          // shown below the options in --help
    bool takes_anything = false;   // any arguments are accepted (a command this build lacks)
};
