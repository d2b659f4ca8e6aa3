// The studio file: the beat grid (a tempo in beats a minute and the time of
// the first beat) and the named markers of a demo, kept as plain text in the
// content folder's hidden file `.tavstudio` so that it is versioned with the
// demo while packing leaves it out (hidden files never go into a package).
// The text, one entry a line, times in seconds with hundredths:
//     # comments and blank lines are kept out
//     tavstudio 1
//     tempo 120 0.25
//     marker 12.50 the drop
// Lines it does not know are kept and written back as they were, so that a
// later version's entries survive. Pure apart from reading and writing the
// file (core/files' atomic writer). Depends on the edit engine's tempo
// record (edit/edit_clip.h) and core/files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit_clip.h"

constexpr const char* STUDIO_FILE_NAME = ".tavstudio";
constexpr int STUDIO_FILE_VERSION = 1;
constexpr double STUDIO_MIN_BPM = 10;
constexpr double STUDIO_MAX_BPM = 1000;

struct StudioMarker {
    int64_t time;       // hundredths
    std::string name;
};

struct StudioMarks {
    EditTempo tempo;                      // bpm 0: no grid
    std::vector<StudioMarker> markers;    // by time
    std::vector<std::string> unknown;     // lines kept as they were
};

// The marks a studio file's text gives; `problems` gets "LINE: why" for each
// line that cannot be read (such a line is kept as it was).
StudioMarks studio_marks_parse(const std::string& text, std::vector<std::string>* problems);
std::string studio_marks_text(const StudioMarks& marks);

// A marker at `time` named "M<n>" (n: one more than the markers there are),
// in time order; one there already is not doubled.
void studio_marks_add(StudioMarks* marks, int64_t time);
// The beats from `from` to `to` (hundredths) into `out`, every one when they
// are at least `min_gap` apart, else only every bar of four (out's room is
// reused: a frame allocates nothing once it has grown).
void studio_beats(const EditTempo& tempo, int64_t from, int64_t to, int64_t min_gap, std::vector<int64_t>* out);

// Reads FOLDER/.tavstudio (none there: no marks, true); false with a message
// when it cannot be read.
bool studio_marks_load(const std::string& folder, StudioMarks* marks, std::string* error);
bool studio_marks_save(const std::string& folder, const StudioMarks& marks, std::string* error);
