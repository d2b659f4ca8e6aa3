// The studio's edit engine without a window: a table of edits on small
// documents with the exact text after each and after its undo; limits that
// stop a move and say why; documents the map cannot place refused with the
// checker's words; the no-edit write and an undone edit giving back every
// document of content/, demos/, the tests and the fuzz corpus byte for byte;
// the author's editor saving between two edits and during a drag; a write
// that fails leaving the file and its folder as they were; snapping.
// Depends on: tavtool_lib (edit/, checker), tests/support (temp_dir).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "checker/check.h"
#include "edit/edit_clip.h"
#include "edit/edit_map.h"
#include "edit/edit_session.h"
#include "edit/edit_variables.h"
#include "index/document_index.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Times are in hundredths of a second: on Track1 clip 1 spans 100..300 and clip 2, an element
// named c with its attributes in another order and a double blank, spans 350..450. Track3 holds
// one clip at 0..100, and there is no Track2, so cases can create a track between two others.
const std::string DOC =
    "<Demo>\n"
    "<Timeline>\n"
    "  <Track1>\n"
    "    <!-- first -->\n"
    "    <clip id=\"1\" space_before=\"100\" length=\"200\" offset=\"0\"/>\n"
    "    <c id=\"2\"  length=\"100\" space_before=\"50\"/>\n"
    "  </Track1>\n"
    "  <Track3>\n"
    "    <clip id=\"1\" space_before=\"0\" length=\"100\"/>\n"
    "  </Track3>\n"
    "</Timeline>\n"
    "</Demo>\n";

// The text with each `from` (found once) replaced by its `to`.
std::string with(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
    // Each pair is searched in the text left by the pairs before it, so a later from must match
    // the already changed text. A from that is missing fails the test and changes nothing; one
    // found twice fails the test, and only its first match is replaced.
    for (const auto& [from, to] : changes) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " is not unique";
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// Track1's first clip line exactly as DOC holds it, indent and newline included, so to_track rows
// can cut it out with with().
const std::string CLIP1 = "    <clip id=\"1\" space_before=\"100\" length=\"200\" offset=\"0\"/>\n";

// One row of the table: a request on document, the exact text it must give, and a substring that
// the stopped reason must contain.
struct EditCase {
    const char* name;
    std::string document;
    EditRequest request;
    std::string expected;
    const char* stopped;   // part of the reason a limit gives, "" for none
};

// Requests number tracks from 0 and clips from 1 in track order, while reasons say track 1 for
// index 0, as "clip 2 of track 1" for move(0, 1, ...) in the table shows. The start is in
// hundredths.
EditRequest move(uint32_t track, uint32_t clip, int64_t start) {
    EditRequest r;
    r.kind = EDIT_MOVE;
    r.track = track;
    r.clip = clip;
    r.time = start;
    return r;
}
// The new length travels in the same time field a move uses for its start; only kind tells the two
// apart.
EditRequest resize(uint32_t track, uint32_t clip, int64_t length) {
    EditRequest r = move(track, clip, length);
    r.kind = EDIT_RESIZE;
    return r;
}
// to is a track index like track: 1 is the absent Track2, made between Track1 and Track3, and 23
// is Track24, made after Track3. In the table, clip 1 moved to Track3 at 300 follows that track's
// clip ending at 100, so it is written with space_before 200. Clip 2, left behind, keeps its start
// 350 and gets a gap of 350 from 0.
EditRequest to_track(uint32_t track, uint32_t clip, uint32_t to, int64_t start) {
    EditRequest r = move(track, clip, start);
    r.kind = EDIT_TO_TRACK;
    r.to = to;
    return r;
}

std::vector<EditCase> edit_cases() {
    // The same document with every \n preceded by \r, to show that inserted lines copy the
    // document's own line ending.
    const std::string crlf = [] {
        std::string s;
        for (char c : DOC) {
            if (c == '\n') s += '\r';
            s += c;
        }
        return s;
    }();
    // No newline at all, and a root named T rather than Timeline. Moving its Track2 clip to index
    // 0 must add Track1 before Track2 without adding line breaks, and Track2 is left as an empty
    // element.
    const std::string one_line =
        "<Demo><T><Track2><clip id=\"1\" space_before=\"5\" length=\"10\"/></Track2></T></Demo>";
    // Worked rows: moving clip 1 to 150 ends it at 350, so clip 2's gap of 50 becomes 0, and 200
    // would overlap clip 2, so it stops at 150. At -40 it stops at 0, leaving clip 2 a gap of 350
    // - 200 = 150. Clip 2 past 720 s stops at 72000 - 100 = 71900, a gap of 71600 after 300. A
    // zero length becomes 1, giving clip 2 a gap of 350 - 101 = 249.
    return {
        {"later: the next clip's gap shrinks", DOC, move(0, 1, 150),
         with(DOC, {{"\"100\" length=\"200\"", "\"150\" length=\"200\""}, {"space_before=\"50\"", "space_before=\"0\""}}),
         ""},
        {"earlier: the next clip's gap grows", DOC, move(0, 1, 10),
         with(DOC, {{"\"100\" length=\"200\"", "\"10\" length=\"200\""}, {"space_before=\"50\"", "space_before=\"140\""}}),
         ""},
        {"into the next clip: stopped at it", DOC, move(0, 1, 200),
         with(DOC, {{"\"100\" length=\"200\"", "\"150\" length=\"200\""}, {"space_before=\"50\"", "space_before=\"0\""}}),
         "clip 2 of track 1"},
        {"before the track's start: stopped at 0", DOC, move(0, 1, -40),
         with(DOC, {{"\"100\" length=\"200\"", "\"0\" length=\"200\""}, {"space_before=\"50\"", "space_before=\"150\""}}),
         "0 s"},
        {"the last clip later", DOC, move(0, 2, 800), with(DOC, {{"space_before=\"50\"", "space_before=\"500\""}}), ""},
        {"past 720 s: stopped there", DOC, move(0, 2, 71950),
         with(DOC, {{"space_before=\"50\"", "space_before=\"71600\""}}), "720 s"},
        {"longer: the next clip's gap takes it", DOC, resize(0, 1, 250),
         with(DOC, {{"length=\"200\"", "length=\"250\""}, {"space_before=\"50\"", "space_before=\"0\""}}), ""},
        {"length zero: stopped at a hundredth", DOC, resize(0, 1, 0),
         with(DOC, {{"length=\"200\"", "length=\"1\""}, {"space_before=\"50\"", "space_before=\"249\""}}), "more than zero"},
        {"longer than the room: stopped at the next clip", DOC, resize(0, 1, 900),
         with(DOC, {{"length=\"200\"", "length=\"250\""}, {"space_before=\"50\"", "space_before=\"0\""}}),
         "clip 2 of track 1"},
        {"to a track after its clip", DOC, to_track(0, 1, 2, 300),
         with(DOC, {{CLIP1, ""},
                    {"space_before=\"50\"", "space_before=\"350\""},
                    {"length=\"100\"/>\n  </Track3>",
                     "length=\"100\"/>\n    <clip id=\"1\" space_before=\"200\" length=\"200\" offset=\"0\"/>\n  </Track3>"}}),
         ""},
        {"to a track where it fits only after a clip: stopped there", DOC, to_track(0, 2, 2, 0),
         with(DOC, {{"    <c id=\"2\"  length=\"100\" space_before=\"50\"/>\n", ""},
                    {"length=\"100\"/>\n  </Track3>",
                     "length=\"100\"/>\n    <c id=\"2\"  length=\"100\" space_before=\"0\"/>\n  </Track3>"}}),
         "clip 1 of track 3"},
        {"to a track before its first clip: that clip's gap shrinks", DOC, to_track(2, 1, 0, 0),
         with(DOC, {{"    <clip id=\"1\" space_before=\"0\" length=\"100\"/>\n", ""},
                    {CLIP1, "    <clip id=\"1\" space_before=\"0\" length=\"100\"/>\n"
                            "    <clip id=\"1\" space_before=\"0\" length=\"200\" offset=\"0\"/>\n"}}),
         ""},
        {"to a track that has no element: made between its neighbours", DOC, to_track(0, 2, 1, 400),
         with(DOC, {{"    <c id=\"2\"  length=\"100\" space_before=\"50\"/>\n", ""},
                    {"  </Track1>\n",
                     "  </Track1>\n  <Track2>\n    <c id=\"2\"  length=\"100\" space_before=\"400\"/>\n  </Track2>\n"}}),
         ""},
        {"to a new track after every other", DOC, to_track(0, 1, 23, 0),
         with(DOC, {{CLIP1, ""},
                    {"space_before=\"50\"", "space_before=\"350\""},
                    {"  </Track3>\n",
                     "  </Track3>\n  <Track24>\n    <clip id=\"1\" space_before=\"0\" length=\"200\" offset=\"0\"/>\n"
                     "  </Track24>\n"}}),
         ""},
        {"line ends CRLF kept in a new track", crlf, to_track(0, 2, 1, 400),
         with(crlf, {{"    <c id=\"2\"  length=\"100\" space_before=\"50\"/>\r\n", ""},
                     {"  </Track1>\r\n",
                      "  </Track1>\r\n  <Track2>\r\n    <c id=\"2\"  length=\"100\" space_before=\"400\"/>\r\n  </Track2>\r\n"}}),
         ""},
        {"a document on one line stays on one", one_line, to_track(1, 1, 0, 20),
         "<Demo><T><Track1><clip id=\"1\" space_before=\"20\" length=\"10\"/></Track1><Track2></Track2></T></Demo>", ""},
    };
}

// Maps the text, asks for the edit and applies its patches to that same text; ok must come back
// true. result is filled for the caller to check refused and stopped.
std::string apply_request(const std::string& text, const EditRequest& r, EditResult* result) {
    const EditMap map = edit_map(text);
    *result = edit_request_result(text, map, r);
    bool ok = false;
    std::string out = text_patches_apply(text, result->patches, &ok);
    EXPECT_TRUE(ok);
    return out;
}

// Beyond the exact text, each row's result must load without a checker diagnostic. The inverse of
// its patches, built against the original text, must restore that text byte for byte.
TEST(EditEngine, TableOfEditsGivesExactTextAndUndoGivesItBack) {
    for (const EditCase& c : edit_cases()) {
        SCOPED_TRACE(c.name);
        EditResult result;
        const std::string after = apply_request(c.document, c.request, &result);
        EXPECT_EQ(result.refused, "");
        EXPECT_EQ(after, c.expected);
        // stopped is matched as a substring, so a row needs only the telling part of the reason;
        // an empty expectation demands no reason at all.
        if (*c.stopped) EXPECT_NE(result.stopped.find(c.stopped), std::string::npos) << result.stopped;
        else EXPECT_EQ(result.stopped, "");
        EXPECT_FALSE(document_malformation(after).has_value());
        EXPECT_EQ(text_patches_apply(after, text_patches_inverse(c.document, result.patches)), c.document);
    }
}

TEST(EditEngine, CameraReplacesTheNineValuesOnly) {
    const std::string doc =
        "<Demo><Timeline>\n"
        "  <Track1>\n"
        "    <clip id=\"1\" space_before=\"0\" length=\"100\">\n"
        "      <posx type=\"dynamic\" value=\"3\"/>\n"
        "      <posy type=\"static\" value=\"1\"/>  <!-- kept -->\n"
        "      <posz value=\"2\" type=\"static\"/>\n"
        "      <rotx type=\"static\" value=\"0\"/>\n"
        "      <roty type=\"static\" value=\"0\"/>\n"
        "      <rotz type=\"static\" value=\"0\"/>\n"
        "      <fov type=\"ortographic\"/>\n"
        "    </clip>\n"
        "  </Track1>\n"
        "</Timeline></Demo>\n";
    // move only fills track 0 and clip 1 here; kind is then switched to the camera edit.
    EditRequest r = move(0, 1, 0);
    r.kind = EDIT_CAMERA;
    // The order posx, posy, posz, rotx, roty, rotz, fov, far, aspect is the one the expected text
    // below bears out. The array must hold at least CAMERA_VALUE_COUNT entries for the loop.
    const char* values[] = {"1.5", "1", "-2", "10", "20", "0", "60", "150", "1.7778"};
    for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k) r.values[k] = values[k];
    EditResult result;
    const std::string after = apply_request(doc, r, &result);
    EXPECT_EQ(result.refused, "");
    // Only values that differ are rewritten: posy's 1 and rotz's 0 already match, so the comment
    // beside posy survives. posz keeps its attribute order, and the dynamic posx becomes static.
    // fov gains a value, with far and aspect inserted after it at the same indent.
    EXPECT_EQ(after, with(doc, {{"<posx type=\"dynamic\" value=\"3\"/>", "<posx type=\"static\" value=\"1.5\"/>"},
                                {"<posz value=\"2\"", "<posz value=\"-2\""},
                                {"<rotx type=\"static\" value=\"0\"/>", "<rotx type=\"static\" value=\"10\"/>"},
                                {"<roty type=\"static\" value=\"0\"/>", "<roty type=\"static\" value=\"20\"/>"},
                                {"<fov type=\"ortographic\"/>",
                                 "<fov type=\"static\" value=\"60\"/>\n      <far type=\"static\" value=\"150\"/>\n"
                                 "      <aspect type=\"static\" value=\"1.7778\"/>"}}));
    // Undo of a camera edit, inserted far and aspect lines included, goes through the same inverse
    // patches.
    EXPECT_EQ(text_patches_apply(after, text_patches_inverse(doc, result.patches)), doc);
}

TEST(EditEngine, WhatTheMapCannotPlaceIsRefusedWithWhy) {
    struct Refusal {
        std::string document;
        EditRequest request;
        const char* says;
    } cases[] = {
        {"<Demo><T><Track1><clip space_before=\"1\" length=\"2\"></Track1></T></Demo>", move(0, 1, 5), "1:"},
        {"<Demo><T><Track1><clip space_before=\"1\" length=\"2\"/></Track1><Track1><clip space_before=\"1\" length=\"2\"/>"
         "</Track1></T></Demo>",
         move(0, 1, 5), "more than one Track element"},
        {"<Demo><T><Track1><clip space_before=\"1x\" length=\"2\"/></Track1></T></Demo>", move(0, 1, 5),
         "not a whole number"},
        {"<Demo><T><Track1><clip space_before=\"-4\" length=\"2\"/></Track1></T></Demo>", move(0, 1, 5), "negative"},
        {"<Demo><T><Track1><clip length=\"2\"/></Track1></T></Demo>", resize(0, 1, 5), "no quoted space_before"},
        {DOC, move(0, 3, 5), "track 1 has no clip 3"},
        {"<Demo><T><Track1><clip space_before=\"0\" length=\"200\"/></Track1><Track2><clip space_before=\"0\" "
         "length=\"72000\"/></Track2></T></Demo>",
         to_track(0, 1, 1, 0), "no room"},
    };
    // Each refusal must carry its words and no patches. The unclosed clip gets a checker location
    // containing 1:, and a second Track1 is refused. A space_before that is not whole or is
    // negative is refused too. Track2 already holds a clip running to 72000, which leaves no room
    // for 200.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.document);
        const EditMap map = edit_map(c.document);
        const EditResult result = edit_request_result(c.document, map, c.request);
        EXPECT_NE(result.refused.find(c.says), std::string::npos) << result.refused;
        EXPECT_TRUE(result.patches.empty());
    }
    // A full track takes no more.
    std::string full = "<Demo><T><Track1><clip space_before=\"0\" length=\"1\"/></Track1><Track2>";
    // Start 1000 lies past all 255 one-hundredth clips, which end at 255, so only their count can
    // refuse the move; the reason quotes 255.
    for (int k = 0; k < 255; ++k) full += "<c space_before=\"0\" length=\"1\"/>";
    full += "</Track2></T></Demo>";
    const EditResult result = edit_request_result(full, edit_map(full), to_track(0, 1, 1, 1000));
    EXPECT_NE(result.refused.find("255"), std::string::npos) << result.refused;
}

// Every document the project keeps: the XML files of the sources and tests,
// and every input of the document fuzz targets' corpora (some hold more
// than a document: their bytes still go back as they were).
std::vector<fs::path> corpus_documents() {
    std::vector<fs::path> out;
    // TAV_SOURCE_DIR is expected to name the source root; every folder below is read relative to
    // it.
    const fs::path root = TAV_SOURCE_DIR;
    for (const char* folder : {"content", "demos", "tests"}) {
        // With an error_code the iterator does not throw: a missing folder yields nothing, and the
        // walk stops at its first error.
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root / folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".xml") out.push_back(it->path());
    }
    // Fuzz inputs are taken whatever their extension, since they are raw byte files rather than
    // named documents.
    for (const char* target : {"xml", "document", "check", "edit", "preview_reload"})
        for (const char* kind : {"fuzz/seeds/", "fuzz/regressions/"}) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(root / (std::string(kind) + target), ec), end; !ec && it != end;
                 it.increment(ec))
                if (it->is_regular_file()) out.push_back(it->path());
        }
    return out;
}

std::string read_text(const fs::path& path) {
    // Binary mode, so CRLF and every other byte come back exactly; the byte-for-byte comparisons
    // need that.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EditEngine, NoEditWriteAndUndoneEditsGiveBackEveryDocument) {
    const std::vector<fs::path> documents = corpus_documents();
    // A root that is wrong would leave the list nearly empty and the loop proving little, so at
    // least six files are required.
    ASSERT_GT(documents.size(), 5u);
    TempDir dir;
    size_t moved = 0;
    for (const fs::path& source : documents) {
        SCOPED_TRACE(source.string());
        const std::string original = read_text(source);
        // Every source is copied over the same demo.xml, so each session opens a fresh file under
        // one name.
        const fs::path copy = dir.path / "demo.xml";
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        EditSession session;
        std::string error;
        ASSERT_TRUE(edit_session_open(&session, copy.string(), &error)) << error;
        // Every clip moved to where it is: nothing written; then a hundredth
        // later and undone.
        const EditMap map = edit_map(original);
        // The map is built once from the original, and it stays right because every step below
        // leaves the file as the original. The loop condition skips tracks whose problem is not
        // empty, and clips count from 1, hence clips[k - 1].
        for (uint32_t t = 0; t < TRACK_COUNT; ++t)
            for (uint32_t k = 1; k <= map.tracks[t].clips.size() && map.tracks[t].problem.empty(); ++k) {
                const EditClip& c = map.tracks[t].clips[k - 1];
                edit_session_apply(&session, move(t, k, c.start), false);
                EXPECT_EQ(read_text(copy), original);
                // One hundredth later can be stopped at once by a touching neighbour or the 720 s
                // end; that gives no patches and no write. Only real moves are counted, and each
                // is undone.
                const EditResult r = edit_session_apply(&session, move(t, k, c.start + 1), false);
                if (!r.patches.empty()) {
                    ++moved;
                    EXPECT_FALSE(document_malformation(read_text(copy)).has_value());
                    EXPECT_TRUE(edit_session_undo(&session)) << session.message;
                }
                EXPECT_EQ(read_text(copy), original);
            }
        // The file's own bytes written back unchanged.
        EXPECT_EQ(edit_file_write(&session.file, original, &error), EDIT_WRITTEN) << error;
        EXPECT_EQ(read_text(copy), original);
    }
    // This count keeps the test from passing on a corpus where no clip could move.
    EXPECT_GT(moved, 10u);
}

// A session on a file of its own in a folder of its own.
class EditSessionFile : public ::testing::Test {
protected:
    // dir is declared before file, so it is built first and file's initializer can use dir.path.
    TempDir dir;
    fs::path file = dir.path / "demo.xml";
    EditSession s;
    std::string error;
    void open(const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // session opens the file.
        std::ofstream(file, std::ios::binary) << text;
        ASSERT_TRUE(edit_session_open(&s, file.string(), &error)) << error;
    }
};

TEST_F(EditSessionFile, DragIsOneStepAndRedoGivesItAgain) {
    open(DOC);
    // A distinctive mode that the check after the drag expects to find still set once the writes
    // are done.
    chmod(file.c_str(), 0640);
    // Four positions with drag set, and only the last, 120, shows in the text: clip 1 ends at 320,
    // leaving clip 2 a gap of 30. All four count as one undo step.
    for (int64_t start : {110, 130, 150, 120}) edit_session_apply(&s, move(0, 1, start), true);
    edit_session_drag_end(&s);
    const std::string dragged =
        with(DOC, {{"\"100\" length=\"200\"", "\"120\" length=\"200\""}, {"space_before=\"50\"", "space_before=\"30\""}});
    EXPECT_EQ(read_text(file), dragged);
    EXPECT_EQ(s.history.done.size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(edit_session_undo(&s));
    EXPECT_EQ(read_text(file), DOC);
    // A second undo finds nothing, because the whole drag was one step.
    EXPECT_FALSE(edit_session_undo(&s));
    EXPECT_TRUE(edit_session_redo(&s));
    EXPECT_EQ(read_text(file), dragged);
    size_t files = 0;
    // Counting the regular files shows that nothing else written into the folder stays behind.
    for (const auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);   // no temporary file left
}

TEST_F(EditSessionFile, AnEditDuringADragEndsItAndEveryStepUndoes) {
    open(DOC);
    edit_session_apply(&s, move(0, 1, 120), true);   // the button still held
    // A non-drag edit while a drag is still open ends the drag, so the move and the resize are two
    // steps, undone in turn.
    edit_session_apply(&s, resize(0, 2, 80), false);
    EXPECT_EQ(s.history.done.size(), 2u);
    EXPECT_TRUE(edit_session_undo(&s));
    EXPECT_TRUE(edit_session_undo(&s));
    EXPECT_EQ(read_text(file), DOC);
}

TEST_F(EditSessionFile, EditorSaveBetweenTwoEditsIsKept) {
    open(DOC);
    edit_session_apply(&s, move(0, 1, 150), false);
    // The author adds a comment and a clip before ours in their editor.
    const std::string saved = with(read_text(file), {{"<Timeline>\n", "<Timeline> <!-- the author's -->\n"},
                                                     {"    <!-- first -->\n",
                                                      "    <!-- first -->\n    <x space_before=\"0\" length=\"10\"/>\n"}});
    std::ofstream(file, std::ios::binary | std::ios::trunc) << saved;
    // The second edit names the clip as the studio last knew it: clip 1.
    const EditResult r = edit_session_apply(&s, resize(0, 1, 100), false);
    EXPECT_EQ(r.refused, "");
    EXPECT_EQ(r.clip, 2u);
    EXPECT_EQ(read_text(file), with(saved, {{"length=\"200\"", "length=\"100\""}, {"space_before=\"0\"/>", "space_before=\"100\"/>"}}));
    // Its undo gives the author's text back; the steps before it are gone.
    EXPECT_TRUE(edit_session_undo(&s));
    EXPECT_EQ(read_text(file), saved);
    // The step made before the author's save is no longer offered: undo stops at the saved text.
    EXPECT_FALSE(edit_session_undo(&s));
    // A clip that is gone from the file: refused, nothing written.
    edit_session_apply(&s, move(0, 2, 100), true);
    const std::string without =
        with(read_text(file), {{"<clip id=\"1\" space_before=\"90\"", "<gone id=\"1\" space_before=\"90\""}});
    std::ofstream(file, std::ios::binary | std::ios::trunc) << without;
    const EditResult gone = edit_session_apply(&s, move(0, 2, 110), true);
    edit_session_drag_end(&s);
    EXPECT_NE(gone.refused.find("gone"), std::string::npos) << gone.refused;
    EXPECT_EQ(read_text(file), without);
    // A save that leaves the file malformed: refused with the checker's words, the file kept.
    const std::string broken = with(without, {{"</Track3>", "</Track3"}});
    std::ofstream(file, std::ios::binary | std::ios::trunc) << broken;
    // Once the file no longer loads, any edit is refused, here one on track index 2. The reason
    // contains the checker's file:line form.
    const EditResult refused = edit_session_apply(&s, move(2, 1, 10), false);
    EXPECT_NE(refused.refused.find("does not load: demo.xml:"), std::string::npos) << refused.refused;
    EXPECT_EQ(read_text(file), broken);
}

TEST_F(EditSessionFile, FailedWriteLeavesFileAndFolderAsTheyWere) {
    open(DOC);
    // A file size limit below the document's: the write fails as on a full disk.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // When a write passes the size limit, SIGXFSZ would end the process; with the signal ignored,
    // the write fails with an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, to 64 bytes, which is less than DOC. That way the saved
    // limits can be set back afterwards.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const EditResult r = edit_session_apply(&s, move(0, 1, 150), false);
    // The limit and the handler are restored right after the single call, so that no other write
    // in this process runs under 64 bytes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_NE(r.refused.find("not written"), std::string::npos) << r.refused;
    EXPECT_EQ(read_text(file), DOC);
    // The failed write records no undo step, and the folder still holds only the one file.
    EXPECT_TRUE(s.history.done.empty());
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(EditSessionFile, AMalformedFileIsRefusedWithTheCheckersWordsAndKept) {
    const std::string broken = with(DOC, {{"</Track3>", "</Track3"}});
    // Opening succeeds on a malformed file; the refusal comes with the first edit.
    open(broken);
    const EditResult r = edit_session_apply(&s, move(0, 1, 150), false);
    const std::optional<CheckDiagnostic> problem = document_malformation(broken);
    ASSERT_TRUE(problem.has_value());
    // The reason must contain the file name followed by the checker's own line, column and
    // message, in exactly this form.
    EXPECT_NE(r.refused.find("demo.xml:" + std::to_string(problem->line) + ":" + std::to_string(problem->column) + ": " +
                             problem->message),
              std::string::npos)
        << r.refused;
    EXPECT_EQ(read_text(file), broken);
    // writes counts the file writes the session made; here there were none.
    EXPECT_EQ(s.writes, 0u);
}

TEST(EditSession, ReadOnlyRefusesWithItsReason) {
    EditSession s;
    // The session is never opened on a file: being read-only alone decides, and its reason is what
    // both apply and undo report.
    edit_session_read_only(&s, "a package is read-only: open its content folder to edit");
    EXPECT_NE(edit_session_apply(&s, move(0, 1, 5), false).refused.find("content folder"), std::string::npos);
    EXPECT_FALSE(edit_session_undo(&s));
    EXPECT_NE(s.message.find("content folder"), std::string::npos);
}

TEST(EditSnap, NearestOfBeatPlayheadAndEdges) {
    const EditMap map = edit_map(DOC);
    const EditTempo tempo{120, 25};   // a beat every 50 hundredths from 0.25 s
    // Targets come back sorted, as binary_search needs. They hold beats, the playhead at 333 and
    // other clips' edges, while the end 300 of Track1's clip 1, the clip being dragged, is left
    // out.
    const std::vector<int64_t> targets = edit_snap_targets(map, tempo, 333, 0, 1, 0, 400);
    // Beats 25, 75, ..., 375; the playhead; clip 2 of track 1 (350..450) and track 3's (0..100).
    EXPECT_TRUE(std::binary_search(targets.begin(), targets.end(), 375));
    EXPECT_TRUE(std::binary_search(targets.begin(), targets.end(), 333));
    EXPECT_TRUE(std::binary_search(targets.begin(), targets.end(), 450));
    EXPECT_FALSE(std::binary_search(targets.begin(), targets.end(), 300));   // the dragged clip's own end
    // Within 5 of 330 the nearest target is 333. 310 is 15 from the beat at 325 and 23 from 333,
    // both beyond 5, so it stays where it is.
    EXPECT_EQ(edit_snap_time(targets, 330, 5), 333);
    EXPECT_EQ(edit_snap_time(targets, 310, 5), 310);
    // A clip of 200: its end at 327 snaps to the playhead at 333 (start 133).
    EXPECT_EQ(edit_snap_move(targets, 127, 200, 8), 125);   // its start to the beat at 125 is nearer
    // With a tolerance of 3 at 131, the start is 6 from 125, but the end, 331, is 2 from 333, so
    // the start becomes 133.
    EXPECT_EQ(edit_snap_move(targets, 131, 200, 3), 133);
}

}  // namespace

namespace {

// Variable a is a constant -5 for 100, then a line of slope 0.5 and offset 1 for 200, then a
// spline of 300 whose points pair a time with a value: (0, 1), (50, 2) and so on up to (250, 6),
// followed by zeros. Variables are numbered from 1 in document order: a, unread, b.
const std::string CURVES =
    "<Demo>\n<Data>\n"
    "<Variable name=\"a\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">\n"
    "  <segment type=\"0\" length=\"100\"><p>-5</p></segment>\n"
    "  <segment type=\"1\" length=\"200\"><p>0.5</p><p>1</p></segment>\n"
    "  <segment type=\"4\" length=\"300\"><p>0</p><p>1</p><p>50</p><p> 2 </p><p>100</p><p>3</p><p>150</p><p>4</p>"
    "<p>200</p><p>5</p><p>250</p><p>6</p><p>0</p><p>0</p><p>0</p><p>0</p><p>0</p><p>0</p><p>0</p><p>0</p><p>0</p>"
    "<p>0</p><p>0</p><p>0</p></segment>\n"
    "</Variable>\n"
    "<Variable name=\"unread\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\"/>\n"
    "<Variable name=\"b\" type=\"0\" loop_type=\"1\" loop_begin=\"0\" loop_end=\"50\"/>\n"
    "<Light name=\"l\"><a><v type=\"dynamic\" value=\"3\"/></a></Light>\n"
    "<Scene name=\"s\"></Scene>\n"
    "<Track1><c id=\"1\" space_before=\"0\" length=\"600\" clearcolor=\"1\"><posx type=\"dynamic\" value=\"1\"/></c>"
    "</Track1>\n"
    "</Data>\n</Demo>\n";

// Applies the spans and texts an edit builder returns to CURVES; a refusal fails the test.
std::string curve_edit(const EditValues& values) {
    const EditResult r = edit_set_values(CURVES, edit_map(CURVES), values.spans, values.texts);
    EXPECT_EQ(r.refused, "");
    return text_patches_apply(CURVES, r.patches);
}

TEST(EditCurves, EditsChangeOnlyTheirNumbers) {
    const DocumentIndex index = document_index(CURVES);
    EditVariable v;
    std::string why;
    // Variable 1 is a; its segments start at 0, 100 and 300.
    ASSERT_TRUE(edit_variable(CURVES, index, 1, &v, &why)) << why;
    ASSERT_EQ(v.segment_count, 3u);
    EXPECT_EQ(v.segments[2].start, 300);
    // The boundary between the constant and the line to 1.2 s: the line is shorter by as much.
    EXPECT_EQ(curve_edit(edit_curve_boundary(v, 0, 120)),
              with(CURVES, {{"length=\"100\"", "length=\"120\""}, {"length=\"200\"", "length=\"180\""}}));
    // Past the next segment's end: stopped there.
    const EditValues far = edit_curve_boundary(v, 0, 900);
    EXPECT_NE(far.stopped, "");
    EXPECT_EQ(curve_edit(far), with(CURVES, {{"length=\"100\"", "length=\"300\""}, {"length=\"200\"", "length=\"0\""}}));
    // A constant's value.
    EXPECT_EQ(curve_edit(edit_curve_value(v, 0, 50, 7.5)), with(CURVES, {{"<p>-5</p>", "<p>7.5</p>"}}));
    // A line's end value (its start, 1, stays): slope (11 - 1) / 200.
    EXPECT_EQ(curve_edit(edit_curve_value(v, 1, 280, 11)), with(CURVES, {{"<p>0.5</p>", "<p>0.05</p>"}}));
    // Its start value (its end, 101, stays): slope (101 - 21) / 200, offset 21.
    EXPECT_EQ(curve_edit(edit_curve_value(v, 1, 110, 21)),
              with(CURVES, {{"<p>0.5</p><p>1</p>", "<p>0.4</p><p>21</p>"}}));
    // A spline point: only that number, its blanks included, changes.
    EXPECT_EQ(curve_edit(edit_curve_point(v, 2, 1, -2.25)), with(CURVES, {{"<p> 2 </p>", "<p>-2.25</p>"}}));
    // 448 is 148 into the spline, nearest the point at 150, so only its value, 4, becomes 9.
    EXPECT_EQ(curve_edit(edit_curve_value(v, 2, 300 + 148, 9)), with(CURVES, {{"<p>4</p>", "<p>9</p>"}}));
}

TEST(EditCurves, TheVariablesAClipReadsThroughItsSceneAndItsRecords) {
    const DocumentIndex index = document_index(CURVES);
    const EditMap map = edit_map(CURVES);
    std::string why;
    const EditClip* c = edit_clip(map, 0, 1, &why);
    ASSERT_NE(c, nullptr) << why;
    // Its camera reads Variable 1, the Light it clears with reads Variable 3; Variable 2 is read by nothing.
    EXPECT_EQ(edit_clip_variables(index, *c), (std::vector<uint32_t>{1, 3}));
}

TEST(EditCurves, NumbersInTheFewestDigitsThatReadBack) {
    // The expected texts read back at single precision: 1/3 needs 0.33333334, and 3.4028235e38 is
    // the largest float. Whole numbers such as 120 and -2500 keep plain notation, and negative
    // zero loses its sign.
    EXPECT_EQ(edit_number_text(0.1), "0.1");
    EXPECT_EQ(edit_number_text(-0.0), "0");
    EXPECT_EQ(edit_number_text(1.0 / 3.0), "0.33333334");
    EXPECT_EQ(edit_number_text(120), "120");     // not 1.2e+02
    EXPECT_EQ(edit_number_text(100), "100");
    EXPECT_EQ(edit_number_text(-2500), "-2500");
    EXPECT_EQ(edit_number_text(1e-7), "1e-07");  // tiny and huge ones keep the exponent
    EXPECT_EQ(edit_number_text(3.4028235e38), "3.4028235e+38");
}

}  // namespace
