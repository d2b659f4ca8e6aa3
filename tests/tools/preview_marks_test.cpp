// The studio file (.tavstudio): its text read and written back with unknown
// lines kept, lines it cannot read reported, markers added in time order
// without doubles, the beats of a tempo (every bar's first when they crowd),
// the file left out of a content folder's package, and a save that keeps
// the file's permissions. Depends on: tavtool_lib (preview_marks, package/
// content_folder), tests/support (temp_dir).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/content_folder.h"
#include "preview/preview_marks.h"
#include "temp_dir.h"

namespace {

TEST(StudioMarks, TextReadAndWrittenBackWithUnknownLinesKept) {
    const std::string text =
        "# mine\ntavstudio 1\ntempo 128 0.25\nmarker 12.50 the drop\nmarker 3 intro\nloop 1 2\n";
    std::vector<std::string> problems;
    const StudioMarks marks = studio_marks_parse(text, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(marks.tempo.bpm, 128);
    EXPECT_EQ(marks.tempo.first_beat, 25);
    ASSERT_EQ(marks.markers.size(), 2u);
    EXPECT_EQ(marks.markers[0].time, 300);
    EXPECT_EQ(marks.markers[0].name, "intro");
    EXPECT_EQ(marks.markers[1].name, "the drop");
    const std::string written = studio_marks_text(marks);
    EXPECT_NE(written.find("tempo 128 0.25\nmarker 3.00 intro\nmarker 12.50 the drop\nloop 1 2\n"), std::string::npos)
        << written;
    // Written text reads back to the same marks, and writes the same again.
    EXPECT_EQ(studio_marks_text(studio_marks_parse(written, nullptr)), written);
}

TEST(StudioMarks, LinesItCannotReadAreReportedAndKept) {
    std::vector<std::string> problems;
    const StudioMarks marks = studio_marks_parse("tempo fast 0\nmarker soon x\ntavstudio 9\n", &problems);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].rfind("1: ", 0), 0u);
    EXPECT_EQ(marks.tempo.bpm, 0);
    EXPECT_EQ(marks.unknown.size(), 3u);
}

TEST(StudioMarks, MarkersInTimeOrderWithoutDoubles) {
    StudioMarks marks;
    studio_marks_add(&marks, 500);
    studio_marks_add(&marks, 100);
    studio_marks_add(&marks, 500);
    ASSERT_EQ(marks.markers.size(), 2u);
    EXPECT_EQ(marks.markers[0].time, 100);
    EXPECT_EQ(marks.markers[0].name, "M2");
    EXPECT_EQ(marks.markers[1].name, "M1");
}

TEST(StudioMarks, BeatsOfATempoAndOnlyBarsWhenTheyCrowd) {
    const EditTempo tempo{120, 25};   // a beat every 50 hundredths from 0.25 s
    std::vector<int64_t> beats;
    studio_beats(tempo, 0, 300, 10, &beats);
    EXPECT_EQ(beats, (std::vector<int64_t>{25, 75, 125, 175, 225, 275}));
    studio_beats(tempo, 0, 500, 60, &beats);   // beats closer than 60: the bars' first
    EXPECT_EQ(beats, (std::vector<int64_t>{25, 225, 425}));
    studio_beats(EditTempo{}, 0, 500, 1, &beats);
    EXPECT_TRUE(beats.empty());
}

TEST(StudioMarks, LeftOutOfThePackageAndSavedKeepingItsMode) {
    EXPECT_FALSE(content_file_packed(STUDIO_FILE_NAME));
    TempDir dir;
    const std::string path = (dir.path / STUDIO_FILE_NAME).string();
    std::ofstream(path) << "tempo 90 1\n";
    chmod(path.c_str(), 0600);
    StudioMarks marks;
    std::string error;
    ASSERT_TRUE(studio_marks_load(dir.path.string(), &marks, &error)) << error;
    EXPECT_EQ(marks.tempo.bpm, 90);
    studio_marks_add(&marks, 42);
    ASSERT_TRUE(studio_marks_save(dir.path.string(), marks, &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    StudioMarks again;
    ASSERT_TRUE(studio_marks_load(dir.path.string(), &again, &error));
    ASSERT_EQ(again.markers.size(), 1u);
    EXPECT_EQ(again.markers[0].time, 42);
}

}  // namespace
