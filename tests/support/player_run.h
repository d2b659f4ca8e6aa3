// The player as tests run it: unattended in a folder, and its log's lines.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

// Runs tavdemo in `folder` with the launcher skipped (TAVDEMO_AUTOSTART=1)
// under timeout(1); its exit status, standard output in `output`.
int run_player_in(const std::filesystem::path& folder, int timeout_s, std::string* output);

// The rate of the player's closing line "Average frame rate was R.RR fps."
// (two decimals), when `line` is that line.
std::optional<double> frame_rate_line(const std::string& line);
