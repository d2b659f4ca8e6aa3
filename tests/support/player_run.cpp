// The player as tests run it (see player_run.h).
#include "player_run.h"

#include <regex>

#include "temp_dir.h"

// TAV_TAVDEMO_PATH joins the command as a literal at compile time. If the player is still running
// after timeout_s, timeout(1) ends it and reports status 124.
int run_player_in(const std::filesystem::path& folder, int timeout_s, std::string* output) {
    return run_command("cd '" + folder.string() + "' && TAVDEMO_AUTOSTART=1 timeout " + std::to_string(timeout_s) +
                           " " TAV_TAVDEMO_PATH,
                       output);
}

std::optional<double> frame_rate_line(const std::string& line) {
    static const std::regex pattern(R"(Average frame rate was ([0-9]+\.[0-9][0-9]) fps\.)");
    std::smatch match;
    // The whole line must match: "Average frame rate was 59.94 fps." gives 59.94.
    if (!std::regex_match(line, match, pattern)) return std::nullopt;
    return std::stod(match[1].str());
}
