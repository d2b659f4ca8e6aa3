// The studio file's text read and written, markers added, beats listed.
// Depends on core/files.
#include "preview/preview_marks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/files.h"

namespace {

// Caps the beats listed for one range.
constexpr size_t MAX_BEATS = 100000;

std::string seconds_text(int64_t time) {
    char out[32];
    // Hundredths to seconds: 1250 gives "12.50" and -5 gives "-0.05"; llabs makes the sign appear
    // only once.
    std::snprintf(out, sizeof out, "%s%lld.%02lld", time < 0 ? "-" : "", (long long)(std::llabs(time) / 100),
                  (long long)(std::llabs(time) % 100));
    return out;
}

// Seconds as written ("12.5") to hundredths, or false.
bool read_seconds(const std::string& word, int64_t* time) {
    char* end = nullptr;
    const double s = std::strtod(word.c_str(), &end);
    // The whole word must be a finite number of at most 1e7 seconds in size, so that times 100
    // fits; "12.5" gives 1250.
    if (end == word.c_str() || *end || !std::isfinite(s) || std::fabs(s) > 1e7) return false;
    *time = int64_t(std::llround(s * 100));
    return true;
}

std::string path_of(const std::string& folder) { return (std::filesystem::path(folder) / STUDIO_FILE_NAME).string(); }

}  // namespace

StudioMarks studio_marks_parse(const std::string& text, std::vector<std::string>* problems) {
    StudioMarks marks;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Lines with a CRLF ending read the same as LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string key;
        words >> key;
        // Comments and blank lines are not kept in unknown, so saving drops them;
        // studio_marks_text writes its own header.
        if (key.empty() || key[0] == '#') continue;
        std::string why;
        if (key == "tavstudio") {
            int version = 0;
            // A missing version number, or one newer than this studio's, is a problem.
            if (!(words >> version) || version > STUDIO_FILE_VERSION) why = "a version this studio does not know";
        } else if (key == "tempo") {
            std::string bpm, first;
            words >> bpm >> first;
            char* end = nullptr;
            const double b = std::strtod(bpm.c_str(), &end);
            int64_t at = 0;
            // The bpm must parse completely and lie in 10..1000; the negated range test also
            // rejects NaN. A missing first beat stays at 0.
            if (bpm.empty() || *end || !(b >= STUDIO_MIN_BPM && b <= STUDIO_MAX_BPM) ||
                (!first.empty() && !read_seconds(first, &at)))
                why = "a tempo is beats a minute (10 to 1000) and the first beat's time in seconds";
            else marks.tempo = EditTempo{b, at};
        } else if (key == "marker") {
            std::string at;
            words >> at;
            StudioMarker m{};
            // The name is the rest of the line with its leading blanks removed; it may be empty.
            std::getline(words, m.name);
            m.name.erase(0, m.name.find_first_not_of(" \t"));
            if (!read_seconds(at, &m.time)) why = "a marker is its time in seconds and its name";
            else marks.markers.push_back(std::move(m));
        } else {
            // Unknown keys are kept without being reported as a problem.
            marks.unknown.push_back(line);
            continue;
        }
        // A bad line is reported with its 1-based number and kept in unknown, so saving writes it
        // back.
        if (!why.empty()) {
            if (problems) problems->push_back(std::to_string(number) + ": " + why);
            marks.unknown.push_back(line);
        }
    }
    // A stable sort keeps markers with equal times in file order.
    std::stable_sort(marks.markers.begin(), marks.markers.end(),
                     [](const StudioMarker& a, const StudioMarker& b) { return a.time < b.time; });
    return marks;
}

std::string studio_marks_text(const StudioMarks& marks) {
    std::string out = "# tavtool preview's studio file: the beat grid and markers of this demo.\n"
                      "# Versioned with it; packing leaves it out. Times in seconds.\n"
                      "tavstudio " + std::to_string(STUDIO_FILE_VERSION) + "\n";
    // A bpm of 0 writes no tempo line.
    if (marks.tempo.bpm > 0) {
        char bpm[32];
        std::snprintf(bpm, sizeof bpm, "%g", marks.tempo.bpm);
        out += std::string("tempo ") + bpm + " " + seconds_text(marks.tempo.first_beat) + "\n";
    }
    // Unknown lines are written after the markers, whatever their place in the file was.
    for (const StudioMarker& m : marks.markers) out += "marker " + seconds_text(m.time) + " " + m.name + "\n";
    for (const std::string& line : marks.unknown) out += line + "\n";
    return out;
}

void studio_marks_add(StudioMarks* marks, int64_t time) {
    for (const StudioMarker& m : marks->markers)
        if (m.time == time) return;
    // Named by count: with 2 markers, the new one is "M3".
    StudioMarker m{time, "M" + std::to_string(marks->markers.size() + 1)};
    // upper_bound keeps the list in time order.
    const auto at = std::upper_bound(marks->markers.begin(), marks->markers.end(), time,
                                     [](int64_t t, const StudioMarker& other) { return t < other.time; });
    marks->markers.insert(at, std::move(m));
}

void studio_beats(const EditTempo& tempo, int64_t from, int64_t to, int64_t min_gap, std::vector<int64_t>* out) {
    out->clear();
    if (tempo.bpm <= 0 || to < from) return;
    // A beat in hundredths: 120 bpm gives 50.
    const double beat = 6000.0 / tempo.bpm;
    // When beats fall closer than min_gap, only every fourth beat, counted from first_beat, is
    // listed.
    const int64_t step = beat >= double(min_gap) ? 1 : 4;
    int64_t k = int64_t(std::ceil((double(from) - double(tempo.first_beat)) / beat));
    // k is rounded up to a multiple of 4 on both sides of 0: 5 gives 8 and -5 gives -4.
    if (step > 1) k = k >= 0 ? (k + 3) / 4 * 4 : -((-k) / 4 * 4);
    for (; out->size() < MAX_BEATS; k += step) {
        // Each time comes from k and not from a running sum, so rounding does not build up over
        // many beats.
        const int64_t t = int64_t(std::llround(double(tempo.first_beat) + double(k) * beat));
        if (t > to) break;
        if (t >= from) out->push_back(t);
    }
}

bool studio_marks_load(const std::string& folder, StudioMarks* marks, std::string* error) {
    *marks = StudioMarks{};
    const std::string path = path_of(folder);
    std::error_code ec;
    // When the file is not there, or its existence cannot be checked, there are empty marks and
    // true.
    if (!std::filesystem::exists(path, ec)) return true;
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, &bytes, error)) return false;
    std::vector<std::string> problems;
    *marks = studio_marks_parse(std::string(bytes.begin(), bytes.end()), &problems);
    // Only the first problem is reported; the marks are still set, with the bad lines kept in
    // unknown.
    if (!problems.empty()) *error = path + ":" + problems[0];
    return problems.empty();
}

bool studio_marks_save(const std::string& folder, const StudioMarks& marks, std::string* error) {
    const std::string path = path_of(folder);
    const std::string text = studio_marks_text(marks);
    struct stat st {};
    // The existing file's permission bits are passed on, or -1 when there is no file yet.
    const int mode = stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    return write_file_atomically(path, std::vector<uint8_t>(text.begin(), text.end()), error, mode);
}
