// The document index: the records of a small document and every handle in
// it with the pool its rules (or its element's type) pick and the record it
// names; sections passed over and the pool's limit; the sample's documents,
// whose every handle names a record of its own document; and renumbering: a
// table of insertions, deletions and moves with the exact text they give,
// then every kind of record of the sample inserted, deleted and moved with
// every handle still naming the record it named.
// Depends on: tools/tavtool/index (document_index, renumber), core/text_patch,
// checker/check_walk.h (the traced parse), content/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "checker/check_walk.h"
#include "demo/material.h"
#include "demo/timeline.h"
#include "core/text_patch.h"
#include "index/document_index.h"
#include "index/renumber.h"
#include "storage/pool.h"

namespace {

// Reads the whole file as bytes; a path that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds count self-closing v elements side by side. The default is a static zero, and static
// values produce no handle: the Light in SMALL gives one handle for its dynamic 2 and none for its
// two static zeros.
std::string values(int count, const std::string& value = "type=\"static\" value=\"0\"") {
    std::string out;
    for (int i = 0; i < count; ++i) out += "<v " + value + "/>";
    return out;
}

// "speed" for record 1 of the Variables, as a handle shows what it names.
std::string shown(const DocumentIndex& index, const IndexHandle& h) {
    // A handle that resolved to no record (record < 0) shows "none"; otherwise it shows the
    // position of the record within its pool, not the record's index in index.records.
    const std::string target = h.record < 0 ? "none" : std::to_string(index.records[size_t(h.record)].position);
    // A handle with no attribute is read from the element's text, and it is shown as "text".
    return (h.attribute.empty() ? std::string("text") : h.attribute) + " " + index_pool_name(h.pool) + " " +
           std::to_string(h.value) + " -> " + target;
}

// Music's Variable is passed over while More's becomes Variable 3, so sections other than Data are
// read, except Music. The TETextures have no name, so their records carry empty names. Each line
// holds one kind of record, which is how lines and columns are checked below.
const std::string SMALL =
    "<Demo enable_texture_combiners=\"1\" title=\"t\">\n"
    "<Data>\n"
    "<Variable name=\"speed\"/>\n"
    "<Variable name=\"glow\"/>\n"
    "<Light name=\"sun\"><a>" + values(1, "type=\"dynamic\" value=\"2\"") + values(2) + "</a></Light>\n"
    "<Bitmap filename=\"a.png\"/>\n"
    "<Cubemap name=\"sky\"/>\n"
    "<TETexture type=\"1\" id=\"1\"/><TETexture type=\"3\" id=\"1\"/><TETexture type=\"1\" id=\"2\"/>\n"
    "<Material name=\"m\"><red type=\"x\" value=\"1\"/><texture1 value=\"2\"/><glsl_uniforms u1=\"2\" u3=\"0\"/></Material>\n"
    "<Genmesh name=\"g\" type=\"0\"><p>1</p><q>2</q></Genmesh>\n"
    "<ProceduralTexture name=\"out\" type=\"255\"><a> 1</a><output>1</output></ProceduralTexture>\n"
    "<ProceduralTexture name=\"add\" type=\"101\" layer_id=\"1\"><a>1</a><input>2</input><output>+1</output></ProceduralTexture>\n"
    "<Scene name=\"s\"><o name=\"x\" type=\"1\" object=\"1\" material=\"65537\" font=\"3\">" + values(9) +
    "<vis value=\"2\"/><shift value=\"0\"/><bb value=\"0\"/><grp type=\"0\"><manipulator type=\"0\" model=\"2.5\"/>" +
    values(1, "type=\"dynamic\" value=\"1\"") + "</grp></o></Scene>\n"
    "<Track1><c id=\"1\" type=\"3\" rtex=\"1\" clearcolor=\"1\">" + values(6) +
    "<fov type=\"ortographic\" value=\"5\"/>" + values(2) + "</c><c id=\"0\" type=\"0\" rtex=\"9\" clearcolor=\"0\"/></Track1>\n"
    "</Data>\n"
    "<Music file=\"m.ogg\"><Variable name=\"not loaded\"/></Music>\n"
    "<More><Variable name=\"third\"/></More>\n"
    "</Demo>\n";

// Records come out in document order. Positions count within each pool, so the three TETextures
// are 1 to 3 whatever their type attribute.
TEST(DocumentIndex, RecordsAndHandlesOfASmallDocument) {
    const DocumentIndex index = document_index(SMALL);
    std::vector<std::string> records;
    for (const IndexRecord& r : index.records) records.push_back(std::string(index_pool_name(r.pool)) + " " +
                                                                 std::to_string(r.position) + " " + r.name);
    const std::vector<std::string> expected_records = {
        "Variable 1 speed", "Variable 2 glow", "Light 1 sun", "Bitmap 1 a.png", "Cubemap 1 sky", "TETexture 1 ",
        "TETexture 2 ", "TETexture 3 ", "Material 1 m", "Genmesh 1 g", "ProceduralTexture 1 out",
        "ProceduralTexture 2 add", "Scene 1 s", "Variable 3 third"};
    EXPECT_EQ(records, expected_records);

    std::vector<std::string> handles;
    for (const IndexHandle& h : index.handles) handles.push_back(shown(index, h));
    // Handles also come out in document order. Worked cases: the TETexture with type 1 and id 2
    // asks for Bitmap 2, and only one Bitmap exists, so it is "none". The value 65537 is 65536 +
    // 1, so its low 16 bits name Material 1. The Genmesh type 0 of the manipulator sends its model
    // to the Model pool, which is empty here.
    const std::vector<std::string> expected_handles = {
        "value Variable 2 -> 2",               // a dynamic value
        "id Bitmap 1 -> 1",                    // type 1: a Bitmap
        "id Cubemap 1 -> 1",                   // type 3: a Cubemap
        "id Bitmap 2 -> none",
        "value Variable 1 -> 1",               // a material value is a Variable unless static
        "value TETexture 2 -> 2",
        "u1 Variable 2 -> 2", "u3 Variable 0 -> none",
        "text Variable 1 -> 1",                // <p>; <q> ends the parameters
        "text ProceduralTexture 1 -> 1",       // an output node reads its first child only
        "layer_id Layer 1 -> none",            // a type below 201 reads a Layer
        "text ProceduralTexture 1 -> 1", "text ProceduralTexture 2 -> 2", "text ProceduralTexture 1 -> 1",
        "object Genmesh 1 -> 1",               // type 1: a Genmesh; no font
        "material Material 1 -> 1",            // 65537 kept in 16 bits
        "value Variable 2 -> 2",               // visibility
        "model Model 2 -> none",               // 2.5 read as a real, truncated; type 0: a Model
        "value Variable 1 -> 1",
        "id Scene 1 -> 1", "rtex Cubemap 1 -> 1", "clearcolor Light 1 -> 1",   // the field of view reads no value
        "id Scene 0 -> none", "clearcolor Light 0 -> none",                    // type 0 reads no rtex
    };
    EXPECT_EQ(handles, expected_handles);

    // The span of each handle's number lies inside its element's text span. The number holds no
    // blank, angle bracket or quote. Lookup by place finds the same handle at the number's first
    // byte and at text_end.
    for (const IndexHandle& h : index.handles) {
        EXPECT_LE(h.text_begin, h.begin);
        EXPECT_LE(h.end, h.text_end);
        const std::string number = SMALL.substr(h.begin, h.end - h.begin);
        EXPECT_FALSE(number.empty()) << shown(index, h);
        EXPECT_EQ(number.find_first_of(" <>\""), std::string::npos) << shown(index, h);
        EXPECT_EQ(index_handle_at(index, h.begin), &h);
        EXPECT_EQ(index_handle_at(index, h.text_end), &h);
    }
    // A Variable read as a real: "2.5" whole; " 1" without its blank; "+1" with its sign.
    for (const char* number : {"2.5", "+1"})
        EXPECT_TRUE(std::any_of(index.handles.begin(), index.handles.end(), [&](const IndexHandle& h) {
            return SMALL.substr(h.begin, h.end - h.begin) == number;
        })) << number;
    // A place inside an element that holds no handle gives no handle.
    EXPECT_EQ(index_handle_at(index, SMALL.find("<Variable")), nullptr);
}

TEST(DocumentIndex, PlacesOfRecordsAndHandles) {
    const DocumentIndex index = document_index(SMALL);
    auto ends_with = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    // Each record's span runs from its opening "<Name" to its "/>" or matching close tag, so the
    // element's name and the pool's name agree.
    for (const IndexRecord& r : index.records) {
        const std::string element = SMALL.substr(r.begin, r.end - r.begin);
        const std::string name = index_pool_name(r.pool);
        EXPECT_EQ(element.rfind("<" + name, 0), 0u) << element;
        EXPECT_TRUE(ends_with(element, "/>") || ends_with(element, "</" + name + ">")) << element;
    }
    // Lines and columns are 1-based: the Light is the fifth line and starts it.
    const IndexRecord& light = index.records[2];
    EXPECT_EQ(light.line, 5);
    EXPECT_EQ(light.column, 1);
    EXPECT_EQ(light.end_line, 5);
    const IndexHandle& first = index.handles[0];
    EXPECT_EQ(first.line, 5);
    // The column of the "2" in the Light's dynamic value: its quote's distance from the line
    // start, plus 1 for the opening quote and 1 for 1-based counting.
    EXPECT_EQ(first.column, int32_t(SMALL.find("\"2\"") - SMALL.find("<Light")) + 2);
    // holder is an index into index.records; 2 is the Light, which owns this value.
    EXPECT_EQ(first.holder, 2);
    EXPECT_EQ(index.handles.back().holder, -1);   // in a track
    EXPECT_EQ(index_references(index, 0).size(), 3u);   // Variable 1: red, <p>, the manipulator's value
    // The rules of the element under a place: the field of view, a texture slot, a clip, none between elements.
    const IndexElement* fov = index_element_at(index, SMALL.find("ortographic"));
    ASSERT_NE(fov, nullptr);
    EXPECT_EQ(fov->rule, &CAMERA_FOV_RULES);
    EXPECT_EQ(fov->holder, -1);
    const IndexElement* slot = index_element_at(index, SMALL.find("<texture1") + 3);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->rule, &MATERIAL_TEXTURE_RULES);
    EXPECT_EQ(index.records[size_t(slot->holder)].name, "m");
    const IndexElement* clip = index_element_at(index, SMALL.find("<c id=\"0\"") + 2);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->rule, &CLIP_RULES);
    EXPECT_EQ(index_element_at(index, SMALL.find("\n<Light")), nullptr);
    // Pools are looked up by element name; a name with no pool, such as Track, gives
    // XML_POOL_NONE.
    EXPECT_EQ(index_pool_named("TETexture"), XML_POOL_TEXTURE_REF);
    EXPECT_EQ(index_pool_named("Track"), XML_POOL_NONE);
    // first_element is the byte offset of the first record's element, which is where an insertion
    // into an empty pool goes.
    EXPECT_EQ(index.first_element, SMALL.find("<Variable"));
}

// Neither the Scene nor the o is ever closed. The Variable ends at the next record's start because
// it closes itself, and the Scene runs to the end of the text.
TEST(DocumentIndex, AnElementNeverClosedRunsToTheEnd) {
    const std::string text = "<Demo><Data><Variable name=\"a\"/><Scene name=\"s\"><o name=\"x\" type=\"0\" object=\"1\">";
    const DocumentIndex index = document_index(text);
    ASSERT_EQ(index.records.size(), 2u);
    EXPECT_EQ(index.records[0].end, text.find("<Scene"));
    EXPECT_EQ(index.records[1].end, text.size());
    ASSERT_EQ(index.handles.size(), 1u);
    // The o has type 0, so its object names a Model, and the document has none.
    EXPECT_EQ(index.handles[0].record, -1);   // no Model
}

// One Variable more than the pool holds. The extra Variable gets no record, so a handle naming a
// position past the last one kept resolves to nothing.
TEST(DocumentIndex, APoolHoldsAtMostItsCapacity) {
    std::string text = "<Demo><Data>";
    for (uint32_t i = 0; i <= POOL_CAPACITY; ++i) text += "<Variable/>";
    text += "<Genmesh><p>4096</p><p>4097</p></Genmesh></Data></Demo>";
    const DocumentIndex index = document_index(text);
    EXPECT_EQ(index.by_pool[XML_POOL_VARIABLE].size(), size_t(POOL_CAPACITY));
    ASSERT_EQ(index.handles.size(), 2u);
    EXPECT_GE(index.handles[0].record, 0);
    EXPECT_EQ(index.handles[1].record, -1);
}

// Each sample document is a Demo of its own: its handles name its own records.
TEST(DocumentIndex, EveryHandleOfTheSampleNamesARecordOfItsDocument) {
    // Value 0 names nothing and is skipped. Every other handle must resolve, and its text must be
    // exactly the decimal form of its value, so sample handles carry no sign, blank or fraction.
    for (const char* name : {"demo.xml", "loading.xml"}) {
        const std::string text = read_file(std::string(TAV_SOURCE_DIR) + "/content/" + name);
        const DocumentIndex index = document_index(text);
        // The minimum counts make sure that the checks above run over a real document and not an
        // empty index.
        EXPECT_GT(index.records.size(), 10u) << name;
        size_t named = 0;
        for (const IndexHandle& h : index.handles) {
            if (h.value == 0) continue;
            ++named;
            EXPECT_GE(h.record, 0) << name << ":" << h.line << ":" << h.column << ": " << shown(index, h);
            EXPECT_EQ(std::to_string(h.value), text.substr(h.begin, h.end - h.begin))
                << name << ":" << h.line << ":" << h.column;
        }
        EXPECT_GT(named, 50u) << name;
    }
}

// ---- renumbering -----------------------------------------------------------

const std::string VARIABLES =
    "<Demo enable_texture_combiners=\"1\" title=\"t\">\n"
    "<Data>\n"
    "  <Variable name=\"a\"/>\n"
    "  <Variable name=\"b\"/>   <!-- 2 -->\n"
    "  <Variable name=\"c\"/>\n"
    "  <Light name=\"l\"><g><v type=\"dynamic\" value=\"3\"/><v type=\"dynamic\" value=\"1\"/><v value=\"2\"/></g></Light>\n"
    "  <Genmesh name=\"g\" type=\"0\"><p>2</p><p> 4</p><p>0</p></Genmesh>\n"
    "</Data>\n"
    "</Demo>\n";

// Replaces the first occurrence of from in text. If from is missing, the test fails and the text
// comes back unchanged, so a mistyped case shows up as a failure rather than passing silently.
std::string edited(const std::string& from, const std::string& to, std::string text = VARIABLES) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// LIGHT and GENMESH repeat lines of VARIABLES, so a case can replace them with the versions
// light() and genmesh() build.
const std::string LIGHT = "  <Light name=\"l\"><g><v type=\"dynamic\" value=\"3\"/><v type=\"dynamic\" value=\"1\"/><v value=\"2\"/></g></Light>\n";
const std::string GENMESH = "  <Genmesh name=\"g\" type=\"0\"><p>2</p><p> 4</p><p>0</p></Genmesh>\n";

// Only the two dynamic values change; the static 2 names nothing and stays as it is in every case.
std::string light(const char* first, const char* second) {
    return "  <Light name=\"l\"><g><v type=\"dynamic\" value=\"" + std::string(first) + "\"/><v type=\"dynamic\" value=\"" +
           second + "\"/><v value=\"2\"/></g></Light>\n";
}
// The blank before the second number is kept, so the rewrite must preserve the text around a
// number. The third p is 0 and names nothing.
std::string genmesh(const char* first, const char* second) {
    return "  <Genmesh name=\"g\" type=\"0\"><p>" + std::string(first) + "</p><p> " + second + "</p><p>0</p></Genmesh>\n";
}

// expected holds the whole text after the patches, or is empty when renumber must refuse. dangling
// counts handles that named a deleted record, and text defaults to VARIABLES.
struct RenumberCase {
    const char* what;
    RenumberRequest request;
    std::string expected;     // the text after; empty: an error
    size_t dangling = 0;
    std::string text = VARIABLES;
};

TEST(Renumber, EachChangeGivesItsText) {
    const std::string lines_abc = "  <Variable name=\"a\"/>\n  <Variable name=\"b\"/>   <!-- 2 -->\n  <Variable name=\"c\"/>\n";
    // Worked examples. Deleting Variable 2 turns the Light's 3 into 2 and leaves its 1, while the
    // Genmesh's 2 becomes 0 (the one dangling handle); its 4 named nothing and stays. Inserting at
    // 2 raises every value of at least 2, including 4, which becomes 5 and still names nothing.
    // Moving 1 to 3 maps a, b, c to 3, 1, 2, so 3, 1 become 2, 3 and 2 becomes 1.
    const std::vector<RenumberCase> cases = {
        {"delete the second: its line and comment go, the handle naming it becomes 0",
         {RENUMBER_DELETE, XML_POOL_VARIABLE, 2, 0, ""},
         edited(lines_abc + LIGHT + GENMESH,
                "  <Variable name=\"a\"/>\n  <Variable name=\"c\"/>\n" + light("2", "1") + genmesh("0", "4")),
         1},
        {"delete the first", {RENUMBER_DELETE, XML_POOL_VARIABLE, 1, 0, ""},
         edited(lines_abc + LIGHT + GENMESH,
                "  <Variable name=\"b\"/>   <!-- 2 -->\n  <Variable name=\"c\"/>\n" + light("2", "0") + genmesh("1", "4")),
         1},
        {"insert as the second: on its own line, indented as the one it goes before",
         {RENUMBER_INSERT, XML_POOL_VARIABLE, 2, 0, " <Variable name=\"n\"/>\n"},
         edited(lines_abc + LIGHT + GENMESH,
                "  <Variable name=\"a\"/>\n  <Variable name=\"n\"/>\n  <Variable name=\"b\"/>   <!-- 2 -->\n"
                "  <Variable name=\"c\"/>\n" + light("4", "1") + genmesh("3", "5"))},
        {"insert as the last: a handle that named nothing still names nothing",
         {RENUMBER_INSERT, XML_POOL_VARIABLE, 4, 0, "<Variable name=\"n\"/>"},
         edited(lines_abc + LIGHT + GENMESH, lines_abc + "  <Variable name=\"n\"/>\n" + LIGHT + genmesh("2", "5"))},
        {"insert the first of a pool: before the first element read",
         {RENUMBER_INSERT, XML_POOL_MATERIAL, 1, 0, "<Material name=\"m\"/>"},
         edited("  <Variable name=\"a\"/>\n", "  <Material name=\"m\"/>\n  <Variable name=\"a\"/>\n")},
        {"move the first to the last: after it, with the handles in step",
         {RENUMBER_MOVE, XML_POOL_VARIABLE, 1, 3, ""},
         edited(lines_abc + LIGHT + GENMESH,
                "  <Variable name=\"b\"/>   <!-- 2 -->\n  <Variable name=\"c\"/>\n  <Variable name=\"a\"/>\n" +
                    light("2", "3") + genmesh("1", "4"))},
        {"move the second to the first: its comment goes with it",
         {RENUMBER_MOVE, XML_POOL_VARIABLE, 2, 1, ""},
         edited(lines_abc + LIGHT + GENMESH,
                "  <Variable name=\"b\"/>   <!-- 2 -->\n  <Variable name=\"a\"/>\n  <Variable name=\"c\"/>\n" +
                    light("3", "2") + genmesh("1", "4"))},
        {"move to where it is: nothing", {RENUMBER_MOVE, XML_POOL_VARIABLE, 2, 2, ""}, VARIABLES},
        {"elements on one line move alone",
         {RENUMBER_MOVE, XML_POOL_VARIABLE, 2, 1, ""},
         "<Demo><Data><Variable name=\"b\"/><Variable name=\"a\"/><Genmesh><p>1</p><p>2</p></Genmesh></Data></Demo>", 0,
         "<Demo><Data><Variable name=\"a\"/><Variable name=\"b\"/><Genmesh><p>2</p><p>1</p></Genmesh></Data></Demo>"},
        {"a moved element's own handles follow the move",
         {RENUMBER_MOVE, XML_POOL_PROCEDURAL_TEXTURE, 1, 2, ""},
         "<Demo><Data>\n<ProceduralTexture name=\"b\"><a>0</a><output>2</output></ProceduralTexture>\n"
         "<ProceduralTexture name=\"a\"><a>1</a><input>2</input><output>1</output></ProceduralTexture>\n</Data></Demo>",
         0,
         "<Demo><Data>\n<ProceduralTexture name=\"a\"><a>2</a><input>1</input><output>2</output></ProceduralTexture>\n"
         "<ProceduralTexture name=\"b\"><a>0</a><output>1</output></ProceduralTexture>\n</Data></Demo>"},
        {"a 16-bit handle is rewritten as the number it names",
         {RENUMBER_DELETE, XML_POOL_MATERIAL, 1, 0, ""},
         "<Demo><Data><Material/><Scene><o type=\"0\" material=\"1\"/></Scene></Data></Demo>", 0,
         "<Demo><Data><Material/><Material/><Scene><o type=\"0\" material=\"65538\"/></Scene></Data></Demo>"},
        {"insert past the end", {RENUMBER_INSERT, XML_POOL_VARIABLE, 5, 0, "<Variable/>"}, ""},
        {"insert another kind", {RENUMBER_INSERT, XML_POOL_VARIABLE, 1, 0, "<Light/>"}, ""},
        {"insert two elements", {RENUMBER_INSERT, XML_POOL_VARIABLE, 1, 0, "<Variable/><Variable/>"}, ""},
        {"delete what is not there", {RENUMBER_DELETE, XML_POOL_VARIABLE, 4, 0, ""}, ""},
        {"move to 0", {RENUMBER_MOVE, XML_POOL_VARIABLE, 1, 0, ""}, ""},
        {"insert into a document without elements", {RENUMBER_INSERT, XML_POOL_VARIABLE, 1, 0, "<Variable/>"}, "", 0,
         "<Demo><Data/></Demo>"},
    };
    // For each row the index is built from that row's own text; a refusal must come with an error
    // and no patches.
    for (const RenumberCase& c : cases) {
        const DocumentIndex index = document_index(c.text);
        const RenumberResult result = renumber(c.text, index, c.request);
        if (c.expected.empty()) {
            EXPECT_FALSE(result.error.empty()) << c.what;
            EXPECT_TRUE(result.patches.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(result.error, "") << c.what;
        EXPECT_EQ(text_patches_apply(c.text, result.patches), c.expected) << c.what;
        EXPECT_EQ(result.dangling.size(), c.dangling) << c.what;
        // Each dangling entry is an index into index.handles, and that handle must have named the
        // deleted position.
        for (size_t d : result.dangling) EXPECT_EQ(index.handles[d].value, c.request.position) << c.what;
    }
}

// A handle as the invariant sees it: its holder and the record it names, as
// positions mapped through the change, and where it sits in its holder.
using HandleKey = std::tuple<int, int64_t, std::string, int, int64_t>;

// mapped renumbers positions only in the changed pool and leaves positions missing from the map as
// they are; a deleted record maps to -1. Handles that name nothing are left out. A multiset is
// used because several handles can share one key.
std::multiset<HandleKey> keys(const DocumentIndex& index, XmlPool pool, const std::map<int64_t, int64_t>& moved) {
    auto mapped = [&](XmlPool p, int64_t position) -> int64_t {
        if (p != pool) return position;
        const auto it = moved.find(position);
        return it == moved.end() ? position : it->second;
    };
    std::multiset<HandleKey> out;
    for (const IndexHandle& h : index.handles) {
        if (h.record < 0) continue;
        const IndexRecord& target = index.records[size_t(h.record)];
        const IndexRecord* holder = h.holder >= 0 ? &index.records[size_t(h.holder)] : nullptr;
        out.insert({holder ? int(holder->pool) : -1, holder ? mapped(holder->pool, holder->position) : 0, h.attribute,
                    int(target.pool), mapped(target.pool, target.position)});
    }
    return out;
}

// Every pool of the sample: its last record moved to the front and back,
// its second deleted (with --force) and a copy of its first inserted as the
// second. The handles name the same records afterwards.
TEST(Renumber, TheSampleKeepsEveryHandleOnItsRecord) {
    // Each request runs on the original text with the index built before any change, so the
    // requests are independent of each other.
    const std::string text = read_file(std::string(TAV_SOURCE_DIR) + "/content/demo.xml");
    const DocumentIndex before = document_index(text);
    for (uint32_t p = 0; p < XML_POOL_COUNT; ++p) {
        const XmlPool pool = XmlPool(p);
        const uint32_t n = uint32_t(before.by_pool[pool].size());
        // Pools with fewer than 3 records are skipped, so moving the last record to the front,
        // moving the first to the back and touching the second are all distinct changes.
        if (n < 3) continue;
        // The first record's element text, copied whole, is the element inserted as the second.
        const IndexRecord& first = before.records[before.by_pool[pool][0]];
        const std::vector<RenumberRequest> requests = {
            {RENUMBER_MOVE, pool, n, 1, ""},
            {RENUMBER_MOVE, pool, 1, n, ""},
            {RENUMBER_DELETE, pool, 2, 0, ""},
            {RENUMBER_INSERT, pool, 2, 0, text.substr(first.begin, first.end - first.begin)},
        };
        for (const RenumberRequest& request : requests) {
            const std::string what = std::string(index_pool_name(pool)) + " action " + std::to_string(request.action);
            const RenumberResult result = renumber(text, before, request);
            ASSERT_EQ(result.error, "") << what;
            const std::string after_text = text_patches_apply(text, result.patches);
            const DocumentIndex after = document_index(after_text);
            // Old positions as they are after the change.
            std::map<int64_t, int64_t> old_to_new;
            // p and q are the request's 1-based positions; for a delete and an insert only p
            // counts.
            const int64_t p = request.position, q = request.to;
            for (int64_t v = 1; v <= int64_t(n); ++v) {
                int64_t w = v;
                if (request.action == RENUMBER_MOVE)
                    w = v == p ? q : p < q && v > p && v <= q ? v - 1 : q < p && v >= q && v < p ? v + 1 : v;
                else if (request.action == RENUMBER_DELETE) w = v == p ? -1 : v > p ? v - 1 : v;
                else w = v >= p ? v + 1 : v;
                old_to_new[v] = w;
            }
            // expected is the old handles in new numbering; got is read from the changed document,
            // which already uses new positions, so it needs no map.
            std::multiset<HandleKey> expected = keys(before, pool, old_to_new);
            std::multiset<HandleKey> got = keys(after, pool, {});
            // After a delete, keys with -1 as holder or target belong to or name the removed
            // record. The dangling count must equal the references of the pool's second record.
            if (request.action == RENUMBER_DELETE) {
                // The record's own handles go with it; those naming it name nothing now.
                std::erase_if(expected, [&](const HandleKey& k) {
                    return (std::get<0>(k) == int(pool) && std::get<1>(k) == -1) ||
                           (std::get<3>(k) == int(pool) && std::get<4>(k) == -1);
                });
                EXPECT_EQ(result.dangling.size(), index_references(before, int32_t(before.by_pool[pool][1])).size())
                    << what;
            }
            // The copy sits at position 2 and no old record maps there, so keys held at position 2
            // can only come from the copy; they are removed on both sides.
            if (request.action == RENUMBER_INSERT) {
                // The copy's own handles come in with it.
                std::erase_if(got, [&](const HandleKey& k) { return std::get<0>(k) == int(pool) && std::get<1>(k) == 2; });
                std::erase_if(expected, [&](const HandleKey& k) { return std::get<0>(k) == int(pool) && std::get<1>(k) == 2; });
            }
            // The handles that name another record afterwards, or none.
            std::vector<HandleKey> lost, gained;
            // Both multisets are sorted, so set_difference gives the handles that appear on one
            // side and not the other, counting repeats.
            std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(lost));
            std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(gained));
            EXPECT_TRUE(lost.empty() && gained.empty())
                << what << ": " << lost.size() << " handles lost, " << gained.size() << " gained; first lost: "
                << (lost.empty() ? "" : std::get<2>(lost[0]) + " of " + std::to_string(std::get<0>(lost[0])) + ":" +
                                            std::to_string(std::get<1>(lost[0])) + " naming " +
                                            std::to_string(std::get<3>(lost[0])) + ":" + std::to_string(std::get<4>(lost[0])))
                << (gained.empty() ? "" : "; first gained: " + std::get<2>(gained[0]) + " of " +
                                              std::to_string(std::get<0>(gained[0])) + ":" + std::to_string(std::get<1>(gained[0])) +
                                              " naming " + std::to_string(std::get<3>(gained[0])) + ":" +
                                              std::to_string(std::get<4>(gained[0])));
            // Each pool grows by one on an insert and shrinks by one on a delete.
            EXPECT_EQ(after.by_pool[pool].size(),
                      n + (request.action == RENUMBER_INSERT) - (request.action == RENUMBER_DELETE))
                << what;
            // Undo gives the document back.
            EXPECT_EQ(text_patches_apply(after_text, text_patches_inverse(text, result.patches)), text) << what;
        }
    }
}

}  // namespace
