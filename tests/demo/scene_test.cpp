// Scene and Font elements: object attributes and positional children,
// manipulator groups, text and glyph tables, and the record limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "demo/scene.h"
#include "demo/demo.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// A Demo with only the pools these handlers touch, and the parsed element.
struct SceneFixture {
    // Parsed document kept alive until the next parse or the destructor.
    Demo demo{};
    XmlNode* document = nullptr;
    SceneFixture() {
        demo.scenes = pool_create(sizeof(Scene));
        demo.fonts = pool_create(sizeof(Font));
    }
    // Each scene's object pool is released from handle 1 to count before the pools are destroyed.
    // Fonts get no per-record release here.
    ~SceneFixture() {
        for (uint32_t h = 1; h <= demo.scenes->count; ++h) scene_release(pool_get<Scene>(demo.scenes, h));
        pool_destroy(demo.scenes);
        pool_destroy(demo.fonts);
        xml_free(document);
    }
    // Frees the previous document, keeps the new one, and returns its first element.
    const XmlNode* parse(const std::string& xml) {
        xml_free(document);
        document = xml_parse(xml.c_str());
        return document->first_child;
    }
    Scene* load_scene(const std::string& xml) {
        scene_load(&demo, parse(xml));
        return pool_get<Scene>(demo.scenes, demo.scenes->count);
    }
    // Wraps the object in a Scene named "s" and returns the scene's first object, at small-pool
    // handle 1.
    SceneObject* load_object(const std::string& object_xml) {
        Scene* scene = load_scene("<Scene name=\"s\">" + object_xml + "</Scene>");
        return small_pool_get<SceneObject>(scene->objects, 1);
    }
    Font* load_font(const std::string& xml) {
        font_load(&demo, parse(xml));
        return pool_get<Font>(demo.fonts, demo.fonts->count);
    }
};

std::string value(const char* type, const std::string& v) {
    return std::string("<v type=\"") + type + "\" value=\"" + v + "\"/>";
}

// The twelve fixed children: static transform 1..9, visibility, time shift, billboard.
std::string fixed_children(int billboard = 0) {
    std::string s;
    for (int i = 1; i <= 9; ++i) s += value("static", std::to_string(i) + ".5");
    s += value("static", "4") + value("static", "-2.5") + value("static", std::to_string(billboard));
    return s;
}

// The object element is always named "obj", so loading must not depend on that name.
std::string object(const std::string& children, const std::string& attributes = "") {
    return "<obj" + attributes + ">" + children + "</obj>";
}

// The type attribute becomes the manipulator's kind.
std::string group(int type, const std::string& children) {
    return "<g type=\"" + std::to_string(type) + "\">" + children + "</g>";
}

}  // namespace

// Values 2, 4 and 9, at indices 1, 3 and 8, are dynamic, and each stores its integer as a handle.
// The time shift is marked dynamic but is still read as the float 12.75. type 1 gives
// OBJECT_GENMESH and object 3 gives the mesh.
TEST(Scene, ReadsObjectAttributesAndFixedChildren) {
    SceneFixture f;
    std::string children;
    const char* types[9] = {"static", "dynamic", "static", "dynamic", "static", "static", "static", "static", "dynamic"};
    for (int i = 0; i < 9; ++i) children += value(types[i], std::to_string(i + 1));
    children += value("static", "7") + value("dynamic", "12.75") + value("static", "1");
    Scene* scene = f.load_scene("<Scene name=\"intro\">" +
                                object(children, " name=\"cube\" type=\"1\" object=\"3\" material=\"5\" font=\"2\" text=\"Hi\"") +
                                "</Scene>");
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->name, "intro");
    ASSERT_EQ(scene->objects->count, 1);
    const SceneObject* o = small_pool_get<SceneObject>(scene->objects, 1);
    EXPECT_STREQ(o->name, "cube");
    EXPECT_EQ(o->kind, OBJECT_GENMESH);
    EXPECT_EQ(o->mesh, 3);
    EXPECT_EQ(o->material, 5);
    EXPECT_EQ(o->font, 2);
    EXPECT_STREQ(o->text, "Hi");
    // bits 1, 3 and 8 for the dynamic values 2, 4 and 9; billboard bit 9
    EXPECT_EQ(o->dynamic_flags, (1u << 1) | (1u << 3) | (1u << 8) | OBJECT_BILLBOARD);
    EXPECT_EQ(o->transform[0].value, 1.0f);
    EXPECT_EQ(o->transform[1].variable, 2u);
    EXPECT_EQ(o->transform[3].variable, 4u);
    EXPECT_EQ(o->transform[7].value, 8.0f);
    EXPECT_EQ(o->transform[8].variable, 9u);
    EXPECT_EQ(o->visibility, 7);
    EXPECT_EQ(o->time_shift, 12.75f);
    EXPECT_EQ(o->manipulator_count, 0);
}

// Objects get handles 1, 2, 3 in the order they appear in the document.
TEST(Scene, ObjectsKeepDocumentOrder) {
    SceneFixture f;
    Scene* scene = f.load_scene("<Scene name=\"s\">" + object("", " name=\"a\"") + object("", " name=\"b\"") +
                                object("", " name=\"c\"") + "</Scene>");
    ASSERT_EQ(scene->objects->count, 3);
    EXPECT_STREQ(small_pool_get<SceneObject>(scene->objects, 1)->name, "a");
    EXPECT_STREQ(small_pool_get<SceneObject>(scene->objects, 3)->name, "c");
}

// This matches Light's rule: only the exact word "dynamic" sets bit 0 and parses "3.5" as handle
// 3. Every other type, including "", keeps 3.5 as a float.
TEST(Scene, OnlyExactDynamicTypeMakesAVariableHandle) {
    struct Case {
        const char* type;
        bool dynamic;
    };
    for (const Case& c : {Case{"dynamic", true}, Case{"Dynamic", false}, Case{"DYNAMIC", false},
                          Case{"dynamic ", false}, Case{"static", false}, Case{"", false}}) {
        SceneFixture f;
        const SceneObject* o = f.load_object(object(value(c.type, "3.5")));
        EXPECT_EQ((o->dynamic_flags & 1u) != 0, c.dynamic) << c.type;
        if (c.dynamic)
            EXPECT_EQ(o->transform[0].variable, 3u) << c.type;
        else
            EXPECT_EQ(o->transform[0].value, 3.5f) << c.type;
    }
}

// Only the value 1 sets OBJECT_BILLBOARD, while 2 and -1 do not. All other fixed children are
// static, so no other bit may be set.
TEST(Scene, BillboardOnlyForExactlyOne) {
    for (int v : {0, 1, 2, -1}) {
        SceneFixture f;
        const SceneObject* o = f.load_object(object(fixed_children(v)));
        EXPECT_EQ((o->dynamic_flags & OBJECT_BILLBOARD) != 0, v == 1) << v;
        EXPECT_EQ(o->dynamic_flags & ~OBJECT_BILLBOARD, 0);
    }
}

// Twelve children fill only the fixed fields. Each further child is a group, and the first one
// becomes manipulator 0 with kind 4.
TEST(Scene, TwelveChildrenHaveNoManipulatorsAndTheThirteenthStartsOne) {
    SceneFixture f;
    const SceneObject* twelve = f.load_object(object(fixed_children()));
    EXPECT_EQ(twelve->manipulator_count, 0);
    EXPECT_EQ(twelve->time_shift, -2.5f);

    SceneFixture g;
    const SceneObject* thirteen =
        g.load_object(object(fixed_children() + group(4, value("static", "0.25") + value("static", "8"))));
    ASSERT_EQ(thirteen->manipulator_count, 1);
    EXPECT_EQ(thirteen->manipulators[0].kind, 4);
    EXPECT_EQ(thirteen->manipulators[0].values[0].value, 0.25f);
    EXPECT_EQ(thirteen->manipulators[0].values[1].value, 8.0f);
}

// When the group's first child is a value, mesh and mesh_kind stay 0, and that child becomes
// values[0] rather than being skipped.
TEST(Scene, GroupWithoutManipulatorChildReadsValuesFromTheFirstChild) {
    SceneFixture f;
    const SceneObject* o =
        f.load_object(object(fixed_children() + group(2, value("dynamic", "6") + value("static", "1.5"))));
    const Manipulator& m = o->manipulators[0];
    EXPECT_EQ(m.mesh, 0);
    EXPECT_EQ(m.mesh_kind, 0);
    EXPECT_EQ(m.values[0].variable, 6u);
    EXPECT_TRUE(manipulator_value_dynamic(&m, 0));
    EXPECT_EQ(m.values[1].value, 1.5f);
    EXPECT_FALSE(manipulator_value_dynamic(&m, 1));
}

// The first group's type 1.7 truncates to 1 (MANIPULATOR_MESH_GENMESH) and its model 12.9 to 12,
// and the value after it is values[0]. In the second group, "Manipulator" is instead read as a
// value without a value attribute, so it gives 0.
TEST(Scene, ManipulatorChildGivesTruncatedMeshAndKind) {
    SceneFixture f;
    const SceneObject* o = f.load_object(object(
        fixed_children() + group(1, "<manipulator type=\"1.7\" model=\"12.9\"/>" + value("static", "3")) +
        group(1, "<Manipulator type=\"1\" model=\"4\"/>")));
    ASSERT_EQ(o->manipulator_count, 2);
    EXPECT_EQ(o->manipulators[0].mesh_kind, MANIPULATOR_MESH_GENMESH);
    EXPECT_EQ(o->manipulators[0].mesh, 12);
    EXPECT_EQ(o->manipulators[0].values[0].value, 3.0f);
    // Only the exact lower-case name is the mesh child; otherwise it is value 0.
    EXPECT_EQ(o->manipulators[1].mesh, 0);
    EXPECT_EQ(o->manipulators[1].values[0].value, 0.0f);
}

// Values 0 to 7 fill byte 0 from bit 7 down, and values 8 to 15 fill byte 1 the same way. Dynamic
// 0 and 7 give 0x80 | 0x01 = 0x81. Dynamic 9 and 15 give 0x40 | 0x01 = 0x41.
TEST(Scene, ManipulatorDynamicBitsAreMostSignificantFirst) {
    std::string values;
    for (int j = 0; j < 16; ++j) values += value(j == 0 || j == 7 || j == 9 || j == 15 ? "dynamic" : "static", "1");
    SceneFixture f;
    const SceneObject* o = f.load_object(object(fixed_children() + group(0, values)));
    EXPECT_EQ(o->manipulators[0].dynamic_bits[0], 0x81);
    EXPECT_EQ(o->manipulators[0].dynamic_bits[1], 0x41);
}

// The text is 40 bytes long, but only the first SCENE_TEXT_SIZE (32) bytes are kept. The
// comparison reads the whole field, so no terminator is expected inside it.
TEST(Scene, TextKeepsItsFirst32Bytes) {
    SceneFixture f;
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    const SceneObject* o = f.load_object(object("", " text=\"" + forty + "\" name=\"n\""));
    EXPECT_EQ(std::string(o->text, SCENE_TEXT_SIZE), forty.substr(0, 32));
    EXPECT_EQ(o->font, 0);  // the field after text is untouched
}

// <v/> reads 0 as a value. The second child's type alone sets bit 1 and leaves handle 0. Only two
// children are given, so every other field stays 0.
TEST(Scene, MissingAttributesAndChildrenReadAsZero) {
    SceneFixture f;
    const SceneObject* o = f.load_object("<obj><v/><v type=\"dynamic\"/></obj>");
    EXPECT_EQ(o->name[0], '\0');
    EXPECT_EQ(o->text[0], '\0');
    EXPECT_EQ(o->kind, 0);
    EXPECT_EQ(o->mesh, 0);
    EXPECT_EQ(o->transform[0].value, 0.0f);
    EXPECT_EQ(o->transform[1].variable, 0u);
    EXPECT_EQ(o->dynamic_flags, 1u << 1);
    EXPECT_EQ(o->transform[5].value, 0.0f);
    EXPECT_EQ(o->visibility, 0);
    EXPECT_EQ(o->time_shift, 0.0f);
    EXPECT_EQ(o->manipulator_count, 0);
}

// 300 objects are offered but the small pool keeps SMALL_POOL_CAPACITY of them. Handle 255 holding
// "o254" shows that the first ones are kept in order.
TEST(Scene, ObjectsBeyond255AreIgnored) {
    SceneFixture f;
    std::string objects;
    for (int i = 0; i < 300; ++i) objects += object("", " name=\"o" + std::to_string(i) + "\"");
    Scene* scene = f.load_scene("<Scene name=\"big\">" + objects + "</Scene>");
    ASSERT_EQ(scene->objects->count, SMALL_POOL_CAPACITY);
    EXPECT_STREQ(small_pool_get<SceneObject>(scene->objects, 255)->name, "o254");
}

// Nine groups with twenty values each are given. Groups past MAX_MANIPULATORS are dropped, and
// values 16 to 19, the only dynamic ones, are not read, so both dynamic bytes stay 0. values[15]
// of group g is 100 * g + 15.
TEST(Scene, GroupsBeyondSevenAndValuesBeyondSixteenAreIgnored) {
    std::string groups;
    for (int g = 0; g < 9; ++g) {
        std::string values;
        for (int j = 0; j < 20; ++j) values += value(j >= 16 ? "dynamic" : "static", std::to_string(100 * g + j));
        groups += group(g, values);
    }
    SceneFixture f;
    const SceneObject* o = f.load_object(object(fixed_children() + groups));
    ASSERT_EQ(o->manipulator_count, MAX_MANIPULATORS);
    for (uint32_t g = 0; g < MAX_MANIPULATORS; ++g) {
        const Manipulator& m = o->manipulators[g];
        EXPECT_EQ(m.kind, g);
        EXPECT_EQ(m.values[15].value, float(100 * g + 15));
        EXPECT_EQ(m.dynamic_bits[0], 0);
        EXPECT_EQ(m.dynamic_bits[1], 0);
    }
}

// Release sets objects to null, so releasing the same scene a second time finds nothing to free.
TEST(Scene, ReleaseIsSafeOnAZeroedRecordAndTwice) {
    Scene zeroed{};
    scene_release(&zeroed);
    EXPECT_EQ(zeroed.objects, nullptr);
    SceneFixture f;
    Scene* scene = f.load_scene("<Scene name=\"s\">" + object("") + "</Scene>");
    scene_release(scene);
    EXPECT_EQ(scene->objects, nullptr);
    scene_release(scene);
}

// The same parsed element is loaded POOL_CAPACITY + 1 times. The last call must add no scene.
TEST(Scene, FullScenePoolCreatesNothing) {
    SceneFixture f;
    const XmlNode* element = f.parse("<Scene name=\"s\"><obj/></Scene>");
    for (uint32_t i = 0; i < POOL_CAPACITY; ++i) scene_load(&f.demo, element);
    scene_load(&f.demo, element);
    EXPECT_EQ(f.demo.scenes->count, POOL_CAPACITY);
}

namespace {

// Builds one glyph child with model, material, bitmap, offset and width attributes.
std::string glyph(int model, int material, int bitmap, const std::string& offset, const std::string& width) {
    return "<c model=\"" + std::to_string(model) + "\" material=\"" + std::to_string(material) + "\" bitmap=\"" +
           std::to_string(bitmap) + "\" offset=\"" + offset + "\" width=\"" + width + "\"/>";
}

}  // namespace

// 87 glyphs fill slots 0 to 86 in document order. Bitmap values from 70000 upward need more than
// 16 bits, so they check that the full int32 is kept.
TEST(Font, GlyphChildrenFillSlotsInOrder) {
    std::string children;
    for (int i = 0; i < 87; ++i) children += glyph(i + 1, 200 + i, 70000 + i, std::to_string(i) + ".25", "0.5");
    SceneFixture f;
    const Font* font = f.load_font("<Font name=\"big\">" + children + "</Font>");
    EXPECT_STREQ(font->name, "big");
    for (uint32_t i : {0u, 1u, 47u, 86u}) {
        EXPECT_EQ(font->glyph_meshes[i], i + 1);
        EXPECT_EQ(font->glyph_materials[i], 200 + i);
        EXPECT_EQ(font->glyph_bitmaps[i], int32_t(70000 + i));
        EXPECT_EQ(font->glyph_offsets[i], float(i) + 0.25f);
        EXPECT_EQ(font->glyph_widths[i], 0.5f);
    }
}

// A glyph with model 0 still stores its width.
TEST(Font, GlyphWithoutModelKeepsItsWidth) {
    SceneFixture f;
    const Font* font = f.load_font("<Font name=\"f\">" + glyph(0, 0, 0, "0", "10") + "</Font>");
    EXPECT_EQ(font->glyph_meshes[0], 0);
    EXPECT_EQ(font->glyph_widths[0], 10.0f);
}

// One glyph fills slot 0 and leaves the rest 0. Of 100 glyphs only 87 are read: slot 86 comes from
// child i = 86, giving mesh 87 and width 86. The second font is a separate record, so few is
// unchanged.
TEST(Font, FewerChildrenLeaveZeroGlyphsAndExtraChildrenAreIgnored) {
    SceneFixture f;
    const Font* few = f.load_font("<Font name=\"f\">" + glyph(3, 4, 5, "1", "2") + "</Font>");
    EXPECT_EQ(few->glyph_meshes[0], 3);
    EXPECT_EQ(few->glyph_meshes[1], 0);
    EXPECT_EQ(few->glyph_widths[86], 0.0f);

    std::string children;
    for (int i = 0; i < 100; ++i) children += glyph(i + 1, i + 1, i + 1, "1", std::to_string(i));
    const Font* many = f.load_font("<Font name=\"g\">" + children + "</Font>");
    EXPECT_EQ(many->glyph_meshes[86], 87);
    EXPECT_EQ(many->glyph_widths[86], 86.0f);
    EXPECT_EQ(f.demo.fonts->count, 2);
    EXPECT_EQ(few->glyph_meshes[0], 3);  // the earlier record is untouched
}
