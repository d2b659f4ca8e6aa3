// Lines of the player's log as tests read them.
#pragma once
#include <optional>
#include <string>

// The rate of the player's closing line "Average frame rate was R.RR fps."
// (two decimals), when `line` is that line.
std::optional<double> frame_rate_line(const std::string& line);
