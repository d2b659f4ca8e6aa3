// `tavtool check`: a small valid demo folder checks clean; a table of broken
// documents, one mistake each, gives exactly the expected diagnostic line;
// exit codes and --werror; the sample (folder and package) checks clean; the
// places the checker takes from the parser's trace count lines and characters;
// what makes a document malformed (the preview will not load it); the entry
// verdicts a caller keeps between checks change no diagnostic.
// Depends on: the tavtool binary, the checker (tools/tavtool/checker/check_walk.h),
// tests/support (temp_dir).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "checker/check_walk.h"
#include "core/files.h"
#include "gen/texture.h"
#include "package/content_folder.h"
#include "package/package_writer.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Single quotes stop the shell from splitting the path at spaces or expanding characters in it,
// since every tavtool call below is one shell command line passed to run_command.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Binary mode and the string stream operator write every byte of text unchanged, including
// newlines and the zero byte that one broken case puts after the root element.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// std::getline drops each '\n' and makes no empty entry after a final newline, so "a\nb\n" gives
// {"a", "b"}; the tests compare these entries with whole diagnostic lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// status stays -1 until run_command sets it; text holds standard output and standard error merged,
// and lines is the same text split at newlines.
struct Checked {
    int status = -1;
    std::vector<std::string> lines;
    std::string text;
};

// Standard error is merged into the text, so diagnostics and the summary line land in one list
// whichever stream tavtool writes them to.
Checked check(const std::string& args) {
    Checked out;
    out.status = run_command(std::string(TAV_TAVTOOL_PATH) + " check " + args, &out.text, true);
    out.lines = lines_of(out.text);
    return out;
}

// Builds count static <v> elements with the same value; values(3, "1") gives three elements whose
// value is 1, enough for the Light's colour triples and the nine values of an object or clip.
std::string values(int count, const char* value = "0") {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string("<v type=\"static\" value=\"") + value + "\"/>";
    return out;
}

// Four vertices and two triangles make a unit square; the folder holds only quad.obj, and the
// checker takes it for the quad.mdl the demo names, as the missing-entry message ("neither
// 'cube.mdl' nor 'cube.obj'") shows.
const std::string QUAD_OBJ = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";

// One element a line, so that a mistake's line is easy to tell.
const std::string DEMO_XML =
    "<Demo enable_texture_combiners=\"1\" title=\"t\">\n"                                         // 1
    "<Data>\n"                                                                                     // 2
    "<Variable name=\"v\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
    "<s type=\"0\" length=\"100\"><p>1</p></s></Variable>\n"                                       // 3
    "<Light name=\"l\"><a>" + values(3) + "</a><d>" + values(3, "1") + "</d><p>" + values(3) + "</p></Light>\n"  // 4
    "<Model filename=\"quad.mdl\"/>\n"                                                              // 5
    "<Material name=\"m\"><light1 value=\"1\"/></Material>\n"                                      // 6
    "<Scene name=\"s\"><o name=\"q\" type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">" +
    values(9, "1") + "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/></o></Scene>\n"      // 7
    "<Track1><c id=\"1\" space_before=\"0\" length=\"100\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"1\" "
    "clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" + values(9, "1") + "</c></Track1>\n"  // 8
    "</Data>\n"
    "</Demo>\n";

// The one clip runs from 0 to length; with 100 it covers the whole 0..100 progress range, and with
// 60 it leaves progress 61..100 uncovered, which one test expects a warning for.
std::string loading_xml(int length) {
    return "<Loading enable_texture_combiners=\"1\" title=\"l\">\n<Data>\n"
           "<Scene name=\"empty\"/>\n"
           "<Track1><c id=\"1\" space_before=\"0\" length=\"" + std::to_string(length) +
           "\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"0\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" "
           "allowfreemove=\"0\">" + values(9, "1") + "</c></Track1>\n</Data>\n</Loading>\n";
}

// EXPECT_NE fails the case when from is absent, so a mistyped from cannot leave the document valid
// and pass by accident. With every, the next search starts past the inserted text, so a
// replacement that contains from (say "a" to "aa") cannot loop forever; without every, only the
// first occurrence changes.
std::string replaced(std::string text, const std::string& from, const std::string& to, bool every = false) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    while (at != std::string::npos) {
        text.replace(at, from.size(), to);
        at = every ? text.find(from, at + to.size()) : std::string::npos;
    }
    return text;
}

// A valid demo folder; returns the folder.
fs::path write_demo(const TempDir& dir, const std::string& demo, const std::string& loading = loading_xml(100)) {
    // notes.md, bad.png and tune.ogg are not named by DEMO_XML, so the clean check also shows that
    // unreferenced files give no diagnostic; some broken cases then reference bad.png and tune.ogg
    // on purpose.
    write_file(dir.file("demo.xml"), demo);
    write_file(dir.file("loading.xml"), loading);
    write_file(dir.file("quad.obj"), QUAD_OBJ);
    write_file(dir.file("notes.md"), "not packed");
    write_file(dir.file("bad.png"), "this is no image");
    write_file(dir.file("tune.ogg"), "this is no music");
    return dir.path;
}

// A clean check prints nothing but the summary, and the zero status means no errors and no
// warnings.
TEST(CheckTool, ValidFolderChecksClean) {
    TempDir dir;
    const Checked out = check(quoted(write_demo(dir, DEMO_XML)));
    EXPECT_EQ(out.status, 0) << out.text;
    ASSERT_EQ(out.lines.size(), 1u) << out.text;
    EXPECT_EQ(out.lines[0], "0 errors, 0 warnings");
}

struct BrokenCase {
    const char* what;
    std::string from, to;          // one replacement in DEMO_XML
    std::string expected;          // after "DIR/demo.xml:"
    bool alone = true;             // false: the parser's reading makes more of the document go wrong
    bool every = false;            // replace every occurrence
};

// Seventeen one-unit segments are one more than the 16 a Variable keeps; 70 characters of start
// tag plus sixteen 35-character segments end at column 630, so the seventeenth, the one the error
// names, begins at column 631.
TEST(CheckTool, EachMistakeGivesItsDiagnosticLine) {
    const std::string light_line = DEMO_XML.substr(DEMO_XML.find("<Light"), DEMO_XML.find("<Model") - DEMO_XML.find("<Light"));
    std::string segments;
    for (int i = 0; i < 17; ++i) segments += "<s type=\"0\" length=\"1\"><p>1</p></s>";
    const std::vector<BrokenCase> cases = {
        {"unclosed element", "</c></Track1>", "</Track1>",
         "8:401: error: end tag '</Track1>' closes 'c' (line 8): 'c' is not closed"},
        {"/> inside a comment", "</Variable>\n", "</Variable><!-- write <b/> for bold -->\n",
         "3:132: error: '/>' inside a comment ends the comment and closes an element"},
        {"/> inside a text", "<p>1</p>", "<p>1/></p>",
         "3:100: error: '/>' in text is read as the end of an element", false},
        {"text beside child elements", "length=\"100\"><p>", "length=\"100\">x<p>",
         "3:96: warning: text 'x' beside child elements is ignored (only an element without children has text)"},
        {"zero byte", "</Demo>\n", "</Demo>\n" + std::string(1, '\0') + "<More/>",
         "11:1: warning: a zero byte ends the document here: the rest is not read"},
        {"single quotes", "title=\"t\"", "title='t'",
         "1:36: error: attribute 'title' has no double-quoted value: it reads as missing"},
        {"entity", "<Material name=\"m\">", "<Material name=\"a&amp;b\">",
         "6:18: error: entity '&amp;' is not decoded in attribute values: it stays as written"},
        {"unknown element", "<Model filename=\"quad.mdl\"/>", "<Model filename=\"quad.mdl\"/><Ligth name=\"x\"/>",
         "5:29: error: unknown element 'Ligth' is skipped; did you mean 'Light'?"},
        {"missing attribute", " loop_end=\"0\"", "",
         "3:1: error: 'Variable' has no attribute 'loop_end': it reads as 0"},
        {"attribute nothing reads", "<Model filename=\"quad.mdl\"/>", "<Model filename=\"quad.mdl\" scale=\"2\"/>",
         "5:28: warning: attribute 'scale' of 'Model' is not read"},
        {"number with a letter", "length=\"100\"><p>", "length=\"1O0\"><p>",
         "3:91: error: '1O0' is not a whole number: it reads as 1"},
        {"number text", "<p>1</p>", "<p>1,5</p>", "3:99: error: '1,5' is not a number: it reads as 1"},
        {"handle naming nothing", "material=\"1\"", "material=\"2\"",
         "7:59: error: Material 2 names nothing: the document has 1 Material"},
        {"handle pointing forward", "<Data>\n", "<Data>\n<Material name=\"early\"><light1 value=\"1\"/></Material>",
         "3:39: error: Light 1 is defined after this Material, which reads it while loading: define it first"},
        {"Effect2D reading a later Variable", "<Data>\n",
         "<Data>\n<Effect2D name=\"e\" type=\"1\" resolution=\"64x64\" bpp=\"24\" texture_format=\"0\" texture_filter=\"1\"><p>1</p></Effect2D>",
         "3:98: error: Variable 1 is defined after this Effect2D, which reads it while loading: define it first"},
        {"missing entry", "<Model filename=\"quad.mdl\"/>", "<Model filename=\"cube.mdl\"/>",
         "5:18: error: the folder has neither 'cube.mdl' nor 'cube.obj'"},
        {"image that does not decode", "<Model filename=\"quad.mdl\"/>",
         "<Model filename=\"quad.mdl\"/><Bitmap filename=\"bad.png\" texture_format=\"0\" texture_filter=\"1\"/>",
         "5:47: error: image 'bad.png' does not decode (a PNG or JPEG is expected): it draws black"},
        {"model that does not load", "quad.mdl", "bad.png",
         "5:18: error: model 'bad.png' does not inflate: it is not a model made by tavtool model"},
        {"music that is not Ogg", "</Data>\n", "</Data>\n<Music file=\"tune.ogg\" offset=\"0\"/>\n",
         "10:14: error: music file 'tune.ogg' is not Ogg Vorbis (it does not begin with 'Ogg'): the demo plays silently"},
        {"track outside 1..24", "Track1>", "Track25>",
         "8:1: error: 'Track25' names no track (Track1 to Track24): its clips are skipped", false, true},
        {"overlapping clips", "</Track1>\n", "</Track1><Track1><c id=\"1\" space_before=\"50\" length=\"100\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"1\" "
         "clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" + values(9, "1") + "</c></Track1>\n",
         "8:422: error: the clip (0.00 s to 1.50 s) overlaps clip 1 of track 1 (line 8, 0.00 s to 1.00 s): each Track element starts at time 0"},
        {"clip past 720 s", "length=\"100\" offset", "length=\"72100\" offset",
         "8:9: warning: the clip ends at 721.00 s, past the 720 s the timeline is made for"},
        {"too many segments", "<s type=\"0\" length=\"100\"><p>1</p></s>", segments,
         "3:631: error: a Variable holds at most 16 segments: this one and the ones after it are ignored"},
        {"unknown Material setting", "<light1 value=\"1\"/>", "<light1 value=\"1\"/><blendfunction value=\"1\"/>",
         "6:39: error: unknown Material setting 'blendfunction' is ignored; did you mean 'blend_function'?"},
        {"object text longer than 32 bytes", "text=\"\"", "text=\"" + std::string(33, 'a') + "\"",
         "7:77: error: the text is 33 bytes: an object keeps the first 32"},
        // An object of a type the player does not draw uses no mesh nor material: they are not asked for.
        {"object type outside 0..2", "type=\"0\" object=\"1\" material=\"1\"", "type=\"5\"",
         "7:17: warning: object type 5 is not 0..2: the object is never drawn"},
        {"text object without its font", "type=\"0\" object=\"1\" material=\"1\" font=\"0\"", "type=\"2\"",
         "7:17: error: 'o' has no attribute 'font': it reads as 0"},
    };
    // Each case gets a fresh folder, so a file or document from one case cannot affect the next.
    for (const BrokenCase& c : cases) {
        TempDir dir;
        const fs::path folder = write_demo(dir, replaced(DEMO_XML, c.from, c.to, c.every));
        const Checked out = check(quoted(folder));
        const std::string expected = (folder / "demo.xml").string() + ":" + c.expected;
        // The severity is read from the expected line itself: an error must give status 1 and the
        // summary "1 error, 0 warnings", while a lone warning still gives status 0 because
        // warnings only fail under --werror.
        const bool error = c.expected.find(": error: ") != std::string::npos;
        // When the parser's reading makes more of the document go wrong, the count of lines is not
        // fixed; the case then only asks that its line appears somewhere and that the check fails.
        if (!c.alone) {
            EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), expected), out.lines.end()) << c.what << "\n" << out.text;
            EXPECT_EQ(out.status, 1) << c.what;
            continue;
        }
        // A case that stands alone must give exactly its one diagnostic and the summary, so any
        // further diagnostic it causes fails the test.
        ASSERT_EQ(out.lines.size(), 2u) << c.what << "\n" << out.text;
        EXPECT_EQ(out.lines[0], expected) << c.what;
        EXPECT_EQ(out.lines[1], error ? "1 error, 0 warnings" : "0 errors, 1 warning") << c.what;
        EXPECT_EQ(out.status, error ? 1 : 0) << c.what;
    }
}

// Line and column (ASCII) of a byte offset.
std::string place(const std::string& text, size_t offset) {
    // The column counts bytes from the last newline before offset, which matches characters only
    // for ASCII text. For "ab\ncd" and offset 4, the newline is at 2, one newline comes before the
    // offset, and the result is "2:2".
    const size_t line_start = text.rfind('\n', offset - 1);
    const size_t line = size_t(std::count(text.begin(), text.begin() + long(offset), '\n')) + 1;
    const size_t column = offset - (line_start == std::string::npos ? 0 : line_start + 1) + 1;
    return std::to_string(line) + ":" + std::to_string(column);
}

// Returns the byte offset of the n-th occurrence. Each search starts one byte past the previous
// hit, so n = 256 finds the 256th record, the first one a 255-record limit cuts.
size_t nth(const std::string& text, const std::string& needle, int n) {
    size_t at = std::string::npos;
    for (int i = 0; i < n; ++i) at = text.find(needle, at == std::string::npos ? 0 : at + 1);
    return at;
}

// Past the record limits the loader cuts silently; the checker says where.
TEST(CheckTool, RecordLimits) {
    // Each limit's document holds exactly one record too many. DEMO_XML already has one object and
    // one clip, so 255 more of each make 256; the glyphs go 88 against 87, and the outputs 256
    // against 255.
    const std::string object = "<o name=\"q\" type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">" +
                               values(9, "1") + "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/></o>";
    std::string objects, glyphs, outputs, clips;
    for (int i = 0; i < 255; ++i) objects += object;
    for (int i = 0; i < 88; ++i) glyphs += "<g model=\"0\" material=\"0\" offset=\"0\" width=\"1\"/>";
    for (int i = 0; i < 256; ++i) outputs += "<output>1</output>";
    for (int i = 0; i < 255; ++i)
        clips += "<c id=\"0\" space_before=\"0\" length=\"0\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"1\" "
                 "clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" + values(9, "1") + "</c>";
    struct Limit {
        const char* what;
        std::string document;
        std::string needle;
        int occurrence;
        std::string message;
    };
    const std::vector<Limit> limits = {
        {"objects", replaced(DEMO_XML, "</o></Scene>", "</o>" + objects + "</Scene>"), "<o ", 256,
         "error: a Scene holds at most 255 objects: this one and the ones after it are ignored"},
        {"glyphs", replaced(DEMO_XML, "<Model filename=\"quad.mdl\"/>", "<Model filename=\"quad.mdl\"/><Font name=\"f\">" + glyphs + "</Font>"),
         "<g ", 88, "error: a Font holds exactly 87 glyphs: this one and the ones after it are ignored"},
        {"outputs", replaced(DEMO_XML, "<Model filename=\"quad.mdl\"/>",
                             "<Model filename=\"quad.mdl\"/><ProceduralTexture name=\"n\" type=\"201\" texture_format=\"0\" "
                             "texture_filter=\"1\" xpos=\"0\" ypos=\"0\"><a>0</a>" + outputs + "</ProceduralTexture>"),
         "<output>", 256, "error: a ProceduralTexture holds at most 255 outputs: this one and the ones after it are ignored"},
        {"clips", replaced(DEMO_XML, "</c></Track1>", "</c>" + clips + "</Track1>"), "<c ", 256,
         "error: a track holds at most 255 clips: this one and the ones after it are dropped"},
    };
    // The output is cut to 2000 characters in the failure message because documents this large can
    // produce long output.
    for (const Limit& limit : limits) {
        TempDir dir;
        const fs::path folder = write_demo(dir, limit.document);
        const Checked out = check(quoted(folder));
        // The expected place is worked out from the document text with nth and place instead of
        // being written as a constant, so the long generated documents need no hand-counted
        // columns.
        ASSERT_EQ(out.lines.size(), 2u) << limit.what << "\n" << out.text.substr(0, 2000);
        EXPECT_EQ(out.lines[0], (folder / "demo.xml").string() + ":" +
                                    place(limit.document, nth(limit.document, limit.needle, limit.occurrence)) + ": " +
                                    limit.message)
            << limit.what;
        EXPECT_EQ(out.status, 1) << limit.what;
    }
}

// A 60-unit clip leaves progress 61..100 uncovered. The warning is placed at 1:1 of loading.xml,
// not at a clip, and since it is only a warning the status is not checked.
TEST(CheckTool, LoadingScreenThatDoesNotCoverItsProgress) {
    TempDir dir;
    const fs::path folder = write_demo(dir, DEMO_XML, loading_xml(60));
    const Checked out = check(quoted(folder));
    ASSERT_EQ(out.lines.size(), 2u) << out.text;
    EXPECT_EQ(out.lines[0], (folder / "loading.xml").string() +
                                ":1:1: warning: the loading screen draws nothing at progress 61..100: its clips should cover 0..100");
}

// The same scale warning passes on its own, but with --werror the line is printed as an error, the
// summary counts it as one, and the status becomes 1.
TEST(CheckTool, WarningsPassUnlessWerror) {
    TempDir dir;
    const fs::path folder = write_demo(dir, replaced(DEMO_XML, "<Model filename=\"quad.mdl\"/>",
                                                     "<Model filename=\"quad.mdl\" scale=\"2\"/>"));
    const Checked plain = check(quoted(folder));
    EXPECT_EQ(plain.status, 0) << plain.text;
    const Checked strict = check("--werror " + quoted(folder));
    EXPECT_EQ(strict.status, 1) << strict.text;
    ASSERT_EQ(strict.lines.size(), 2u) << strict.text;
    EXPECT_EQ(strict.lines[0], (folder / "demo.xml").string() + ":5:28: error: attribute 'scale' of 'Model' is not read");
    EXPECT_EQ(strict.lines[1], "1 error, 0 warnings");
}

// Status 2 means the target could not be checked at all, kept apart from status 1, which means the
// check ran and found errors.
TEST(CheckTool, SomethingThatIsNeitherPackageNorFolderCannotBeChecked) {
    TempDir dir;
    write_file(dir.file("notes.txt"), "hello");
    const Checked text = check(quoted(dir.file("notes.txt")));
    EXPECT_EQ(text.status, 2) << text.text;
    EXPECT_NE(text.text.find("not a package file"), std::string::npos) << text.text;
    const Checked missing = check(quoted(dir.file("absent.dpk")));
    EXPECT_EQ(missing.status, 2) << missing.text;
}

// An empty folder gives three lines: a warning for loading.xml, an error for demo.xml, and the
// summary. The missing demo.xml alone makes the status 1.
TEST(CheckTool, FolderWithoutDocuments) {
    TempDir dir;
    const Checked out = check(quoted(dir.path));
    EXPECT_EQ(out.status, 1) << out.text;
    ASSERT_EQ(out.lines.size(), 3u) << out.text;
    EXPECT_EQ(out.lines[0], (dir.path / "loading.xml").string() + ": warning: the folder has no 'loading.xml': no loading screen");
    EXPECT_EQ(out.lines[1], (dir.path / "demo.xml").string() + ": error: the folder has no 'demo.xml': nothing plays");
}

// A name is suggested when it is within a third of its length in edits (1 to
// 3; a name of 3 letters or fewer needs one edit more), the first of equally
// near ones; far names are given up early (by length, or once no row of the
// table stays within reach), which must not change the answer.
TEST(CheckSuggestion, NearestNameWithinAThirdOfItsLength) {
    // A 4000-letter word against short candidates shows that names far apart in length are given
    // up without filling a table their lengths' size.
    const std::string long_word(4000, 'L');
    const struct {
        std::string word;
        std::vector<std::string> candidates;
        std::string expected;
    } cases[] = {
        {"Ligth", {"Light", "Lights"}, "Light"},            // a swap is one edit
        {"light", {"Light"}, "Light"},                      // case alone is one edit
        {"Light", {"light", "Light"}, "Light"},             // the exact name wins over a nearer-looking one
        {"Ligth", {"Lihgt", "Light"}, "Light"},             // a later, nearer name replaces an earlier one
        {"Ligth", {"Genmesh", "Light"}, "Light"},           // after a far one
        {"Lamp", {"Ramp", "Damp"}, "Ramp"},                 // the first of equals
        {"Lxxht", {"Light"}, ""},                           // 2 edits, a third of 5 letters allows 1
        {"Scen", {"Scene"}, "Scene"},
        {"Sc", {"Scene"}, ""},                              // lengths 3 apart
        {"blendfuncti", {"blend_function"}, "blend_function"},   // 3 edits, the most ever suggested
        {"blendfunct", {"blend_function"}, ""},             // 4 edits: given up by length
        {"xlendfunctio", {"blend_function"}, "blend_function"},  // 3 edits, same start differs
        {"xlendfunctix", {"blend_function"}, ""},           // 4 edits, lengths 2 apart: given up by the rows
        {"qqqqqqqqqqqqqq", {"blend_function"}, ""},         // same length, nothing alike
        {"abd", {"abc"}, ""},                               // short: 1 edit counts as 2
        {"ABC", {"abc"}, "abc"},                            // short, case alone still 1
        {"", {"a"}, ""},
        {"Light", {}, ""},
        {long_word, {"Light", "Layer"}, ""},
    };
    // Each case prints its word on failure, so the failing row can be found in the table.
    for (const auto& c : cases) EXPECT_EQ(check_suggestion(c.word, c.candidates), c.expected) << c.word;
}

TEST(CheckPlaces, CountLinesAndCharactersFromTheTrace) {
    const std::string text = "<a>\n  <b x=\"1\"/>\n\t<é/><c y=\"é\" z=\"2\"/>\n</a>";
    // An empty result means the checker finds the text well-formed, so the places below come from
    // a document parsed without problems.
    EXPECT_TRUE(check_document_xml(text).empty());
    const ParsedDocument doc(text);
    const XmlNode* a = doc.tree->first_child;
    const XmlNode* b = a->first_child;
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->next, nullptr);
    // c is b's second following sibling; the <é/> element lies between them.
    const XmlNode* c = b->next->next;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(place_of_element(doc, b).line, 2);
    EXPECT_EQ(place_of_element(doc, b).column, 3);
    EXPECT_EQ(place_of_name(doc, b, 0).column, 6);
    EXPECT_EQ(place_of_value(doc, b, 0).column, 9);
    EXPECT_EQ(place_of_element(doc, c).line, 3);
    EXPECT_EQ(place_of_element(doc, c).column, 6);   // a tab and "<é/>" are one character each
    EXPECT_EQ(place_of_name(doc, c, 1).column, 15);
}

// scripts/pack-sample packs the sample with its music and leaves the
// lettering's glyphs in a copy of content/: once, for the folder and the package.
TEST(CheckTool, TheSampleChecksCleanAsAFolderAndPackedWithItsMusic) {
    // Every entry of content/ is copied except those whose names start with "dejavu_bold_" (rfind
    // at position 0 is a starts-with test). Per the comment above, pack-sample then leaves those
    // glyphs in the copy, through the LETTERING folder it is given.
    TempDir dir;
    const fs::path package = dir.file("sample.dpk");
    const fs::path folder = dir.file("content");
    fs::create_directory(folder);
    for (const auto& entry : fs::directory_iterator(fs::path(TAV_SOURCE_DIR) / "content"))
        if (entry.path().filename().string().rfind("dejavu_bold_", 0) != 0) fs::copy(entry.path(), folder);
    std::string messages;
    // The tool paths reach the script through the environment variables TAVTOOL, MUSICGEN and
    // LETTERING set in front of the command; the script is run once and makes the package.
    const std::string pack = "TAVTOOL='" + std::string(TAV_TAVTOOL_PATH) + "' MUSICGEN='" + TAV_MUSICGEN_PATH +
                             "' LETTERING=" + quoted(folder) + " '" + TAV_SOURCE_DIR + "/scripts/pack-sample' " +
                             quoted(package);
    ASSERT_EQ(run_command(pack, &messages, true), 0) << messages;
    // The folder and the package are each checked the same way, and both must give only the clean
    // summary.
    for (const fs::path& target : {folder, package}) {
        const Checked out = check(quoted(target));
        EXPECT_EQ(out.status, 0) << target << "\n" << out.text;
        ASSERT_EQ(out.lines.size(), 1u) << target << "\n" << out.text;
        EXPECT_EQ(out.lines[0], "0 errors, 0 warnings") << target;
    }
}

// What makes a document malformed (the preview refuses to load it): the
// checker's first such diagnostic, with its line.
TEST(CheckMalformed, FindsWhatThePlayersParserWouldForgiveWithItsLine) {
    struct Case {
        const char* text;
        int32_t line;        // 0: the document passes
        const char* problem;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<!-- note -->\n<Demo a=\"1\">\n<S><x b=\"2\"/>text</S>\n</Demo>\n", 0, ""},
        {"<Demo>\n<S>\n</Demo>", 3, "closes 'S' (line 2)"},
        {"<Demo>\n<x b=1/>\n</Demo>", 2, "no double-quoted value"},
        {"<Demo>\n<x b='1'/>\n</Demo>", 2, "no double-quoted value"},
        {"<Demo>\n<!-- a\n b/> -->\n</Demo>", 3, "inside a comment"},
        {"<Demo>\n<x>a/></x>\n</Demo>", 2, "in text"},
        {"<Demo>\n<S>\n", 2, "'S' is never closed"},
        {"<Demo>\n<!-- open\n", 2, "comment never closed"},
        {"<Demo/>\n<Other/>", 2, "only the first top-level element"},
        {"<Demo>\n</S>\n</Demo>", 2, "closes 'Demo' (line 1)"},
        {"<Demo>\n<x b=\"1></x>\n</Demo>", 2, "'>' inside the value"},
        {"\n\n", 1, "no root element"},
        {"<Demo>\n< x/>\n</Demo>", 2, "white space after '<'"},
        {"junk\n<Demo/>", 1, "outside the root element"},
    };
    // The first expectation checks pass against fail; continue skips the details both for a
    // passing case and for a failing case where no problem was found, which has already been
    // reported.
    for (const Case& c : cases) {
        const std::optional<CheckDiagnostic> problem = document_malformation(c.text);
        EXPECT_EQ(!problem, c.line == 0) << c.text << "\n" << (problem ? problem->message : "");
        if (c.line == 0 || !problem) continue;
        EXPECT_EQ(problem->line, c.line) << c.text << "\n" << problem->message;
        EXPECT_NE(problem->message.find(c.problem), std::string::npos) << c.text << "\n" << problem->message;
    }
    // The player reads up to the first zero byte: what follows is not looked at.
    EXPECT_FALSE(document_malformation(std::string("<Demo/>\n") + '\0' + "<More/>"));
}

// The files are read whole with stream iterators; an empty text means the sample file could not be
// read, and the ASSERT stops before checking it.
TEST(CheckMalformed, PassesTheSampleDocuments) {
    for (const char* name : {"demo.xml", "loading.xml"}) {
        std::ifstream in(std::string(TAV_SOURCE_DIR) + "/content/" + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << name;
        const std::optional<CheckDiagnostic> problem = document_malformation(text);
        // The streamed message is only evaluated when the expectation fails, that is when problem
        // holds a value, so problem->line is read only then.
        EXPECT_FALSE(problem) << name << ":" << problem->line << ": " << problem->message;
    }
}

// The verdicts a caller keeps between checks (the language server) change
// nothing: the same diagnostics with none kept, with the map empty and with it
// full, over images sound, broken and missing, cube-map faces of two shapes,
// and models sound, not inflating and missing.
TEST(CheckTool, KeptEntryVerdictsGiveTheSameDiagnostics) {
    // flare.png and floor.png give a good image and another one, used only for cube face 3, so one
    // cube map has faces that differ. cube.obj stands in for cube.mdl, while raw.mdl, bad.png and
    // the none files are broken or missing. The cube map appears twice, so a kept verdict can be
    // used a second time within one check.
    TempDir dir;
    const fs::path content = fs::path(TAV_SOURCE_DIR) / "content";
    fs::copy_file(content / "flare.png", dir.file("good.png"));
    fs::copy_file(content / "floor.png", dir.file("other.png"));
    fs::copy_file(content / "cube.obj", dir.file("cube.obj"));
    write_file(dir.file("bad.png"), "not an image");
    write_file(dir.file("raw.mdl"), "not a model");
    std::string faces;
    for (uint32_t k = 0; k < CUBEMAP_FACE_COUNT; ++k)
        faces += std::string(" ") + CUBEMAP_FACE_ATTRIBUTES[k] + "=\"" + (k == 3 ? "other.png" : "good.png") + "\"";
    const std::string cubemap = "<Cubemap name=\"c\" texture_format=\"0\" texture_filter=\"0\"" + faces + "/>";
    const std::string document =
        "<Demo enable_texture_combiners=\"1\" title=\"t\"><Images>\n"
        "<Bitmap filename=\"good.png\"/><Bitmap filename=\"bad.png\"/><Bitmap filename=\"none.png\"/>\n" +
        cubemap + "\n" + cubemap + "\n" +
        "<Model filename=\"cube.mdl\"/><Model filename=\"raw.mdl\"/><Model filename=\"none.mdl\"/>\n"
        "</Images></Demo>\n";

    std::vector<PackageInput> inputs;
    std::string error;
    CheckEntries entries{nullptr, true, {}, nullptr};
    // content_folder_inputs fills entries.unpackable as it collects the folder's inputs; the
    // package built from those inputs is then read through a memory stream.
    ASSERT_TRUE(content_folder_inputs(dir.path.string(), &inputs, &error, &entries.unpackable)) << error;
    std::vector<uint8_t> package;
    ASSERT_TRUE(package_build(inputs, &package, &error)) << error;
    // The stream is closed with fclose when the test ends. It is declared after package, so it is
    // destroyed before the bytes it reads.
    std::unique_ptr<FILE, int (*)(FILE*)> stream(memory_stream(&package), std::fclose);
    ASSERT_TRUE(stream);
    entries.package = stream.get();
    // Each call checks the same document with the current entries and turns every diagnostic into
    // "line:column: message", so the three runs compare with plain equality.
    const auto shown = [&] {
        std::vector<std::string> out;
        for (const CheckDiagnostic& d : check_document(document, false, entries).diagnostics)
            out.push_back(std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message);
        return out;
    };
    // The first run keeps no verdicts, since entries.verdicts is still null. The second starts
    // from an empty map and fills it, which is checked next, and the third reads the filled map.
    // All three must equal the first.
    const std::vector<std::string> none_kept = shown();
    std::map<std::string, CheckEntryVerdict> verdicts;
    entries.verdicts = &verdicts;
    EXPECT_EQ(shown(), none_kept);
    EXPECT_FALSE(verdicts.empty());
    EXPECT_EQ(shown(), none_kept);
    const std::string all = testing::PrintToString(none_kept);
    // These pieces prove that the broken image, the missing image, the differing cube face, the
    // model that does not inflate and the missing model were all reached. cube.mdl, built from
    // cube.obj, must appear in no diagnostic.
    for (const char* expected : {"image 'bad.png' does not decode", "no file 'none.png'", "differs from face",
                                 "model 'raw.mdl' does not inflate", "'none.mdl'"})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    EXPECT_EQ(all.find("cube.mdl"), std::string::npos) << all;
}

}  // namespace
