// The music file as the player would play it: found, a plain file, Ogg
// Vorbis that stb_vorbis decodes, at the one rate the player plays.
// Depends on the player's music file checks and stb_vorbis.
#include <filesystem>
#include <memory>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "checker/check.h"
#include "platform/music.h"
#include "platform/music_file.h"

std::string check_music_file(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) return "music file '" + path + "' is missing";
    const std::string name = fs::path(path).filename().string();
    if (!fs::is_regular_file(path, ec)) return "music file '" + name + "' is not a plain file: the player refuses it";
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file || !music_file_is_ogg(file.get()))
        return "music file '" + name + "' is not Ogg Vorbis (it does not begin with 'Ogg'): the demo plays silently";
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    if (!decoder)
        return "music file '" + name + "' cannot be decoded as Ogg Vorbis (stb_vorbis error " + std::to_string(error) +
               "): the demo plays silently";
    const stb_vorbis_info info = stb_vorbis_get_info(decoder);
    stb_vorbis_close(decoder);
    if (info.sample_rate != unsigned(MUSIC_SAMPLE_RATE))
        return "music file '" + name + "' is at " + std::to_string(info.sample_rate) +
               " Hz: the player does not resample, so it plays at the wrong speed and pitch (encode at " +
               std::to_string(MUSIC_SAMPLE_RATE) + " Hz)";
    return "";
}
