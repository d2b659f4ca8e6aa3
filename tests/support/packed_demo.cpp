/*
 * Runs the packing scripts and `tavtool inspect` through the shell with run_command, merging
 * stderr into the captured text. inspect then turns the report into maps line by line. A track
 * header line sets the current track, and each clip line after it is filed under that track, so
 * clip lines before any header land under track 0.
 */
#include "packed_demo.h"

#include <regex>
#include <sstream>

#include "temp_dir.h"

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string tavtool_command(const std::string& args) { return std::string(TAV_TAVTOOL_PATH) + " " + args; }

int pack_with_script(const std::string& script, const std::filesystem::path& package, std::string* messages,
                     const std::filesystem::path& lettering) {
    // The tool and generator paths reach the script as environment variables. An empty `lettering`
    // still sets LETTERING, but to an empty value.
    return run_command("TAVTOOL='" + std::string(TAV_TAVTOOL_PATH) + "' MUSICGEN='" + TAV_MUSICGEN_PATH +
                           "' LETTERING=" + (lettering.empty() ? std::string() : quoted(lettering)) + " '" +
                           TAV_SOURCE_DIR + "/scripts/" + script + "' " + quoted(package),
                       messages, true);
}

Inspected inspect(const std::filesystem::path& package, const std::string& doc) {
    Inspected out;
    out.status = run_command(tavtool_command("inspect " + quoted(package) + " --doc " + doc), &out.text, true);
    // A record line is two spaces, a lowercase name, spaces and a count. A repeated name keeps the
    // last count.
    const std::regex record(R"(^  ([a-z_0-9]+) +([0-9]+)$)");
    const std::regex track(R"(^  track ([0-9]+): [0-9]+ clips?$)");
    const std::regex clip(R"(^    clip [0-9]+: scene [0-9]+, kind [0-9]+ \(([a-z-]+)\), start ([0-9]+),.*$)");
    const std::regex length(R"(^length: ([0-9]+) .*$)");
    std::istringstream lines(out.text);
    unsigned current_track = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, record)) {
            out.records[m[1]] = unsigned(std::stoul(m[2]));
        } else if (std::regex_match(line, m, track)) {
            current_track = unsigned(std::stoul(m[1]));
        } else if (std::regex_match(line, m, clip)) {
            // The first capture is the kind name in parentheses (letters and hyphens) and the
            // second is the start time.
            out.clip_kinds[current_track].push_back(m[1]);
            out.clip_starts[current_track].push_back(unsigned(std::stoul(m[2])));
        } else if (std::regex_match(line, m, length)) {
            // Only the first number on the "length:" line is kept.
            out.length = unsigned(std::stoul(m[1]));
        }
    }
    return out;
}
