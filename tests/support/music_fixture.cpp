/*
 * Makes, decodes and compares test music. make_test_music runs the music generator and then oggenc
 * through run_command, and removes the intermediate WAV afterwards. decode_music turns an Ogg file
 * into interleaved 16-bit stereo bytes with stb_vorbis, optionally starting at a sample offset.
 * capture_is_music checks that a captured byte stream is silence, then the decoded reference byte
 * for byte, then silence again. Every byte stream here is made of four-byte frames.
 */
#include "music_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "temp_dir.h"

namespace {

// Two channels times two bytes per short sample.
constexpr size_t FRAME_BYTES = 4;
constexpr int DECODE_SHORTS = 4096;

// Offset of the first frame that is not silent; the size when there is none.
size_t first_sound(const std::vector<uint8_t>& bytes) {
    // Steps over whole frames and ignores a trailing partial one: for 7 bytes with only byte 6
    // nonzero, it returns 7, the size.
    for (size_t at = 0; at + FRAME_BYTES <= bytes.size(); at += FRAME_BYTES)
        for (size_t i = 0; i < FRAME_BYTES; ++i)
            if (bytes[at + i]) return at;
    return bytes.size();
}

}  // namespace

bool make_test_music(const std::filesystem::path& ogg, double seconds) {
    const std::filesystem::path wav = ogg.parent_path() / (ogg.stem().string() + ".wav");
    std::string messages;
    const std::string command = std::string("'") + TAV_MUSICGEN_PATH + "' '" + wav.string() + "' --seconds " +
                                std::to_string(seconds) + " && oggenc -Q -o '" + ogg.string() + "' '" +
                                wav.string() + "'";
    // Success needs both a zero exit status and the Ogg file on disk.
    const bool made = run_command(command, &messages, true) == 0 && std::filesystem::exists(ogg);
    // The WAV is removed whether or not the encoding worked.
    std::filesystem::remove(wav);
    if (!made) ADD_FAILURE() << command << "\n" << messages;
    return made;
}

std::vector<uint8_t> decode_music(const std::filesystem::path& ogg, uint32_t from_sample) {
    std::vector<uint8_t> out;
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_filename(ogg.c_str(), &error, nullptr);
    if (!decoder) {
        ADD_FAILURE() << ogg << ": stb_vorbis error " << error;
        return out;
    }
    // A failed seek is recorded, but decoding continues from the decoder's current position.
    if (from_sample > 0 && !stb_vorbis_seek(decoder, from_sample)) ADD_FAILURE() << ogg << ": cannot seek";
    short buffer[DECODE_SHORTS];
    for (;;) {
        // The call returns frames per channel; with 2 channels, 4096 shorts hold 2048 frames.
        const int frames = stb_vorbis_get_samples_short_interleaved(decoder, 2, buffer, DECODE_SHORTS);
        const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
        out.insert(out.end(), bytes, bytes + frames * FRAME_BYTES);
        // A read of fewer than 2048 frames means the stream ended. A full buffer loops again, so a
        // stream that ends exactly on a buffer edge takes one more call, which returns zero.
        if (frames * 2 < DECODE_SHORTS) break;
    }
    stb_vorbis_close(decoder);
    return out;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

::testing::AssertionResult capture_is_music(const std::vector<uint8_t>& capture,
                                            const std::vector<uint8_t>& reference, size_t min_lead) {
    const size_t reference_start = first_sound(reference);
    if (reference_start == reference.size()) return ::testing::AssertionFailure() << "the reference is silent";
    const size_t capture_start = first_sound(capture);
    if (capture_start == capture.size()) return ::testing::AssertionFailure() << "nothing but silence was played";
    // Sound in the capture must start at least min_lead bytes later than in the reference: with
    // the reference starting at 8 and min_lead 400, a capture starting before byte 408 fails.
    if (capture_start < reference_start + min_lead)
        return ::testing::AssertionFailure() << "sound began at byte " << capture_start << ", before "
                                             << reference_start + min_lead;
    // Aligns the two streams so that reference byte i is compared with capture byte lead+i; the
    // reference's own leading silence is matched as well.
    const size_t lead = capture_start - reference_start;
    const size_t music = reference.size();
    // At least one byte must follow the music, so the trailing-silence check has something to
    // examine.
    if (capture.size() <= lead + music)
        return ::testing::AssertionFailure() << "the capture (" << capture.size() << " bytes) ends inside the music ("
                                             << lead << " + " << music << ")";
    const auto played = capture.begin() + static_cast<std::ptrdiff_t>(lead);
    const auto mismatch = std::mismatch(reference.begin(), reference.end(), played);
    if (mismatch.first != reference.end())
        return ::testing::AssertionFailure() << "music differs at byte " << (mismatch.first - reference.begin())
                                             << " of " << music;
    // Everything after the music must be zero bytes.
    const auto noise = std::find_if(played + static_cast<std::ptrdiff_t>(music), capture.end(),
                                    [](uint8_t b) { return b != 0; });
    if (noise != capture.end())
        return ::testing::AssertionFailure() << "sound after the music's end at byte " << (noise - capture.begin());
    return ::testing::AssertionSuccess() << "lead " << lead << ", music " << music << ", tail "
                                         << capture.size() - lead - music;
}
