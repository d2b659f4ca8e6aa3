// `tavtool check PKG|FOLDER`: what the checker finds in a package or a
// folder of sources (checker/check_target), printed like a compiler's
// diagnostics with a summary line. `--rules md|xsd|dict` prints the rules
// themselves instead.

#include <cstdio>
#include <string>
#include <vector>

#include "checker/check_target.h"
#include "checker/rules_docs.h"
#include "commands.h"
#include "core/errors.h"

namespace {

constexpr const char* COMMAND = "check";
// Exit status for a check that could not run at all (an unreadable target, bad options or a failed
// write), kept apart from the status used when the report has errors.
constexpr int EXIT_CANNOT_CHECK = 2;

[[noreturn]] void cannot_check(const std::string& message) { tool_fail(COMMAND, message, EXIT_CANNOT_CHECK); }

struct Printed {
    int errors = 0;
    int warnings = 0;
};

// With --werror every warning is counted and printed as an error. A diagnostic with a line of 0
// has no position, so only the file name goes before it.
void print(const std::string& file, const CheckDiagnostic& d, bool werror, Printed* counts) {
    const bool error = d.error || werror;
    (error ? counts->errors : counts->warnings) += 1;
    if (d.line > 0)
        std::printf("%s:%d:%d: %s: %s\n", file.c_str(), d.line, d.column, error ? "error" : "warning", d.message.c_str());
    else
        std::printf("%s: %s: %s\n", file.c_str(), error ? "error" : "warning", d.message.c_str());
}

// When check_target fails, nothing is printed and the tool exits with EXIT_CANNOT_CHECK. Otherwise
// each diagnostic is printed under its file's shown name, followed by a summary such as "1 error,
// 2 warnings".
void run_check(const std::string& target, bool werror) {
    std::vector<CheckedFile> report;
    std::string error;
    if (!check_target(target, &report, &error)) cannot_check(error);
    Printed counts;
    for (const CheckedFile& file : report)
        for (const CheckDiagnostic& d : file.diagnostics) print(file.shown, d, werror, &counts);
    // plural(1, "error") gives "1 error", and plural(0, "warning") gives "0 warnings".
    auto plural = [](int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); };
    std::printf("%s, %s\n", plural(counts.errors, "error").c_str(), plural(counts.warnings, "warning").c_str());
    // Flushed before the throw so the whole report is out before the failure path runs.
    std::fflush(stdout);
    // The message is empty because the printed report already explains the failure.
    if (counts.errors > 0) throw ToolFailure{"", EXIT_FAILED};   // the report said why
}

// The rules themselves, on standard output.
void print_rules(const std::string& format) {
    // OPTION_ONE_OF limits the format to md, xsd or dict, so any value that is neither md nor xsd
    // is dict.
    const std::string text = format == "md"    ? rules_reference_markdown()
                             : format == "xsd" ? rules_schema_xsd()
                                               : rules_fuzz_dictionary();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        cannot_check("cannot write to standard output");
}

}  // namespace

CommandRow check_command(CheckOptions* o) {
    return {.name = COMMAND,
            .summary = "Report likely mistakes in the documents of a package or a source folder",
            .options = {
                {.name = "PKG|FOLDER", .target = &o->target,
                 .help = "package file, or a folder of sources (loading.xml, demo.xml and the files they name)"},
                {.name = "--werror", .target = &o->werror, .help = "treat warnings as errors"},
                {.name = "--rules", .target = &o->rules,
                 .help = "print the document rules instead: md (docs/reference.md), xsd (docs/demo.xsd, an XML Schema "
                         "for editors) or dict (a libFuzzer dictionary)",
                 .check = OPTION_ONE_OF, .one_of = {"md", "xsd", "dict"}},
            }};
}

// --rules and a target cannot be given together. --rules is handled first, so giving both is
// reported rather than silently checking the target.
void check_run(const CheckOptions& o) {
    if (!o.rules.empty()) {
        if (!o.target.empty()) cannot_check("--rules takes no PKG|FOLDER");
        print_rules(o.rules);
        return;
    }
    if (o.target.empty()) cannot_check("PKG|FOLDER is required (or --rules md|xsd|dict)");
    run_check(o.target, o.werror);
}
