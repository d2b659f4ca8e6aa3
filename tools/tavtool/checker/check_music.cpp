// The music a demo document names, found with the player's own lookup
// (platform/music_file) and judged as the player would play it: a plain file,
// Ogg Vorbis that stb_vorbis decodes, at the one rate the player plays.
// Depends on the player's music file lookup and stb_vorbis.
#include <filesystem>
#include <memory>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "checker/check.h"
#include "platform/music.h"
#include "platform/music_file.h"

namespace {

// Why the open file cannot be played as the player plays it, or "".
std::string music_stream_problem(FILE* file, const std::string& name) {
    if (!music_file_is_ogg(file))
        return "music file '" + name + "' is not Ogg Vorbis (it does not begin with 'Ogg'): the demo plays silently";
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_file(file, 0, &error, nullptr);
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

}  // namespace

CheckMusic check_music(const CheckDocumentResult& result, const std::string& folder, bool sources) {
    CheckMusic music;
    if (!result.music_named || result.music_file.empty()) return music;
    const std::string& name = result.music_file;
    auto report = [&](bool error, const std::string& message) {
        music.diagnostics.push_back(CheckDiagnostic{result.music_line, result.music_column, error, message});
    };
    FILE* opened = nullptr;
    std::string decided;   // the place that decided
    switch (music_file_open(folder.c_str(), name.c_str(), &opened, &decided)) {
    case MusicFileResult::outside:
        report(true, "music file '" + name +
                         "' is refused: it must stay inside the demo's folder (no absolute path, no '..')");
        return music;
    case MusicFileResult::missing:
        // A folder holds the sources; the music ships beside the package.
        if (!sources)
            report(false, "music file '" + name +
                              "' is neither beside the package nor in music/ there: the demo plays silently");
        return music;
    case MusicFileResult::not_regular:
        report(true, "music file '" + std::filesystem::path(decided).filename().string() +
                         "' is not a plain file: the player refuses it");
        return music;
    case MusicFileResult::opened: break;
    }
    music.path = decided;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(opened, std::fclose);
    const std::string problem = music_stream_problem(file.get(), std::filesystem::path(music.path).filename().string());
    if (!problem.empty()) report(true, problem);
    return music;
}
