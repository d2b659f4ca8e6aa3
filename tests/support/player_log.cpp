// Lines of the player's log (see player_log.h).
#include "player_log.h"

#include <regex>

std::optional<double> frame_rate_line(const std::string& line) {
    static const std::regex pattern(R"(Average frame rate was ([0-9]+\.[0-9][0-9]) fps\.)");
    std::smatch match;
    if (!std::regex_match(line, match, pattern)) return std::nullopt;
    return std::stod(match[1].str());
}
