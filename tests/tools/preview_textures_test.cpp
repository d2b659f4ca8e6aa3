// The texture browser's list of the sample package (packed by
// scripts/pack-sample, loaded on Mesa through the timed document walk):
// every Bitmap, Cubemap, procedural output node and Effect2D in the stable
// order, render targets told from the timeline, sizes and GL names as GL
// holds them, and each one's load time; the timed walk names the element of
// every step across sections; and where the browser draws a texture.
// Depends on tools/tavtool/preview/preview_textures, the player's loader,
// tests/support (gl_context, package_builder, temp_dir), scripts/pack-sample.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gen/tables.h"
#include "gl_context.h"
#include "loader/loader.h"
#include "package_builder.h"
#include "preview/preview_textures.h"
#include "storage/xml.h"
#include "preview_fixture.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Both documents of an open package stepped to the end with times.
struct TimedPackage {
    // Filled by package_open_stream in load and released in the destructor; load needs a current
    // GL context and tables_init called first, as both tests arrange.
    DemoPackage package{};
    // The same caps given to every load step are handed to package_close, so the package is
    // released with the caps it was loaded with.
    RenderCaps caps{};
    DocumentLoadTimes loading{};
    DocumentLoadTimes demo{};
    // Read from the package before any step runs, so the test can check that the timed walk
    // recorded exactly this many demo elements.
    int32_t demo_elements = 0;
    // The loading document is stepped to its end before the demo document, each loop calling
    // timed_document_step until it returns LOADING_DONE or above, then finishing that document's
    // timing; the package keeps the stream.
    void load(FILE* stream, const char* name) {
        caps = test_gl_caps();
        package_open_stream(&package, stream, name, true);
        PackageContents* c = package.contents;
        demo_elements = c->demo.element_total;
        while (timed_document_step(&c->loading, stream, true, &caps, &loading) < LOADING_DONE) {}
        timed_document_finish(&c->loading, &loading);
        while (timed_document_step(&c->demo, stream, true, &caps, &demo) < LOADING_DONE) {}
        timed_document_finish(&c->demo, &demo);
    }
    // Skipped while contents is null, so a TimedPackage that never opened a package ends without a
    // close call.
    ~TimedPackage() {
        if (package.contents) package_close(&package, &caps);
    }
};

// What content/demo.xml says, read with the player's parser.
struct Expected {
    std::vector<BrowserTexture> textures;   // kind, index, name, and for effects the size
};

// Visits each child of each child of the root's first child and builds the list in the order the
// browser must match: all bitmaps, then cubemaps, then procedural output nodes, then effects, with
// 1-based indices.
Expected expected_from_document(const std::string& text) {
    XmlNode* root = xml_parse(text.c_str());
    std::vector<const XmlNode*> bitmaps, cubemaps, procedurals, effects;
    std::map<int, bool> bitmap_targets, cubemap_targets;
    uint16_t procedural_index = 0;
    std::vector<uint16_t> output_indices;
    for (const XmlNode* s = root->first_child->first_child; s; s = s->next)
        for (const XmlNode* e = s->first_child; e; e = e->next) {
            const std::string name = e->name ? e->name : "";
            if (name == "Bitmap") bitmaps.push_back(e);
            if (name == "Cubemap") cubemaps.push_back(e);
            if (name == "Effect2D") effects.push_back(e);
            // The pre-increment counts every ProceduralTexture, output or not, so an output keeps
            // its position among all of them: nodes of type 0, 0, 255 list the third as index 3.
            if (name == "ProceduralTexture" && ++procedural_index && xml_attr_int(e, "type") == 255) {
                procedurals.push_back(e);
                output_indices.push_back(procedural_index);
            }
            // Clips of type 1, 2 or 5 mark their rtex bitmap as a render target and type 3 marks a
            // cubemap; rtex is compared with the 1-based indices below.
            if (name.rfind("Track", 0) == 0)
                for (const XmlNode* clip = e->first_child; clip; clip = clip->next) {
                    const int type = xml_attr_int(clip, "type");
                    if (type == 1 || type == 2 || type == 5) bitmap_targets[xml_attr_int(clip, "rtex")] = true;
                    if (type == 3) cubemap_targets[xml_attr_int(clip, "rtex")] = true;
                }
        }
    Expected out;
    // The zeroed BrowserTexture and a copy of at most size minus one keep the name terminated; a
    // missing attribute becomes an empty name.
    auto add = [&](uint8_t kind, uint16_t index, const char* name) {
        BrowserTexture t{};
        t.kind = kind;
        t.index = index;
        std::strncpy(t.name, name ? name : "", sizeof t.name - 1);
        out.textures.push_back(t);
    };
    // With a clip of rtex 1, the first bitmap (index 1) is expected as a render target instead of
    // a bitmap.
    for (uint16_t i = 0; i < bitmaps.size(); ++i)
        add(bitmap_targets[i + 1] ? BROWSER_TEXTURE_RENDER_TARGET : BROWSER_TEXTURE_BITMAP, i + 1,
            xml_attribute(bitmaps[i], "filename"));
    for (uint16_t i = 0; i < cubemaps.size(); ++i)
        add(cubemap_targets[i + 1] ? BROWSER_TEXTURE_CUBE_TARGET : BROWSER_TEXTURE_CUBEMAP, i + 1,
            xml_attribute(cubemaps[i], "name"));
    for (size_t i = 0; i < procedurals.size(); ++i)
        add(BROWSER_TEXTURE_PROCEDURAL, output_indices[i], xml_attribute(procedurals[i], "name"));
    for (uint16_t i = 0; i < effects.size(); ++i) add(BROWSER_TEXTURE_EFFECT, i + 1, xml_attribute(effects[i], "name"));
    xml_free(root);
    return out;
}

// Binds on the bind target but queries level 0 of target, so a cube map is measured through one
// face; the texture stays bound afterwards.
int gl_level_size(GLenum target, GLenum bind, GLuint texture, GLenum which) {
    glBindTexture(bind, texture);
    GLint v = 0;
    glGetTexLevelParameteriv(target, 0, which, &v);
    return v;
}

TEST(PreviewTextures, ListsEveryTextureOfTheSample) {
    ASSERT_TRUE(test_gl_context());
    TempDir dir;
    const fs::path package = dir.file("sample.dpk");
    std::string messages;
    ASSERT_EQ(run_command("TAVTOOL='" + std::string(TAV_TAVTOOL_PATH) + "' MUSICGEN='" + TAV_MUSICGEN_PATH +
                              "' LETTERING= '" + TAV_SOURCE_DIR + "/scripts/pack-sample' '" + package.string() + "'",
                          &messages, true),
              0)
        << messages;
    // The braces below end p before tables_free, so package_close runs while the tables are still
    // set up.
    tables_init();
    {
        TimedPackage p;
        FILE* stream = std::fopen(package.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        p.load(stream, "sample.dpk");
        const Demo* demo = p.package.contents->demo.demo;
        ASSERT_EQ(p.demo.elements.size(), size_t(p.demo_elements));

        BrowserTextureList list;
        texture_list_build(&list, demo, &p.demo);
        const Expected want = expected_from_document(test_read_file(std::string(TAV_SOURCE_DIR) + "/content/demo.xml"));
        ASSERT_EQ(list.textures.size(), want.textures.size());
        // Indexed by kind; the six kinds checked at the end are the six constants used in
        // expected_from_document.
        bool kinds_seen[6] = {};
        for (size_t i = 0; i < list.textures.size(); ++i) {
            const BrowserTexture& t = list.textures[i];
            const BrowserTexture& w = want.textures[i];
            SCOPED_TRACE(::testing::Message() << i << " " << texture_element_name(t.kind) << " " << t.index);
            EXPECT_EQ(t.kind, w.kind);
            EXPECT_EQ(t.index, w.index);
            EXPECT_STREQ(t.name, w.name);
            kinds_seen[t.kind] = true;
            EXPECT_GT(t.width, 0u);
            EXPECT_GT(t.height, 0u);
            EXPECT_TRUE(glIsTexture(t.texture));
            EXPECT_GE(t.load_ms, 0.0);
            // Exact equality: the list must carry the same number that element_load_ms finds for
            // this element's name and index.
            EXPECT_EQ(t.load_ms, element_load_ms(&p.demo, texture_element_name(t.kind), t.index));
            const GLenum bind = t.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
            // Cube maps are bound as a whole but sized through their +X face.
            const GLenum level = t.cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
            EXPECT_EQ(gl_level_size(level, bind, t.texture, GL_TEXTURE_WIDTH), int(t.width));
            EXPECT_EQ(gl_level_size(level, bind, t.texture, GL_TEXTURE_HEIGHT), int(t.height));
            // Live exactly for render targets, cube targets and effects; bitmaps, cubemaps and
            // procedural outputs are not.
            EXPECT_EQ(t.live, t.kind == BROWSER_TEXTURE_RENDER_TARGET || t.kind == BROWSER_TEXTURE_CUBE_TARGET ||
                                  t.kind == BROWSER_TEXTURE_EFFECT);
            if (t.kind == BROWSER_TEXTURE_PROCEDURAL) {
                EXPECT_EQ(t.width, 256u);
            }
            char caption[160];
            texture_caption(&t, caption, sizeof caption);
            // The caption must begin with the element name, the index and the name, then a colon
            // and space.
            EXPECT_EQ(std::string(caption).find(std::string(texture_element_name(t.kind)) + " " +
                                                std::to_string(t.index) + " " + t.name + ": "),
                      0u)
                << caption;
        }
        // The sample shows every kind.
        for (bool seen : kinds_seen) EXPECT_TRUE(seen);
        EXPECT_GT(texture_list_bytes(&list), 0u);
        EXPECT_GE(list.procedural_graph_ms, 0.0);
    }
    tables_free();
}

// Steps that move to a new section (past an empty one and the Music
// section) still name the element they loaded; ordinals count per name.
TEST(PreviewTextures, TimedStepsNameEveryElement) {
    ASSERT_TRUE(test_gl_context());
    tables_init();
    {
        // Section B is empty and Music sits between sections; neither yields a timed element, so
        // five elements come from A, C and D.
        const std::string doc =
            "<Demo><A><Variable name=\"v\"/></A><B></B><Music file=\"x.ogg\"/>"
            "<C><Bitmap filename=\"none.png\"/><Light name=\"l\"/><Bitmap filename=\"gone.png\"/></C>"
            "<D><Bitmap filename=\"third.png\"/></D></Demo>";
        TestStream stream(test_document_package(doc));
        TimedPackage p;
        p.load(stream.file, "memory");
        stream.file = nullptr;   // the package closes it
        const char* names[] = {"Variable", "Bitmap", "Light", "Bitmap", "Bitmap"};
        // Ordinals count per name: the Bitmaps are 1, 2, 3 across C and D, while the Light is
        // Light 1.
        const uint32_t ordinals[] = {1, 1, 1, 2, 3};
        ASSERT_EQ(p.demo.elements.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_STREQ(p.demo.elements[i].name, names[i]) << i;
            EXPECT_EQ(p.demo.elements[i].ordinal, ordinals[i]) << i;
            EXPECT_GE(p.demo.elements[i].ms, 0.0);
        }
        EXPECT_GE(p.demo.steps_ms, p.demo.elements[0].ms);
        // Only three Bitmaps exist, so a fourth has no time and the lookup returns a negative
        // value.
        EXPECT_LT(element_load_ms(&p.demo, "Bitmap", 4), 0.0);
        BrowserTextureList list;
        texture_list_build(&list, p.package.contents->demo.demo, &p.demo);
        ASSERT_EQ(list.textures.size(), 3u);
        // The third texture is third.png, the fifth timed element.
        EXPECT_EQ(list.textures[2].load_ms, p.demo.elements[4].ms);
        EXPECT_EQ(list.textures[0].width, 0u);   // a missing image: listed, empty
    }
    tables_free();
}

// Bytes below: luminance 64 by 32 is 2048; mipmapped RGBA is 8192 times 4 over 3, 10922 in
// integers; the RGB cube counts 4 bytes a pixel over six faces, 49152; total 62122.
TEST(PreviewTextures, FormatNamesAndMemory) {
    EXPECT_STREQ(texture_format_name(0), "RGB");
    EXPECT_STREQ(texture_format_name(3), "luminance alpha");
    EXPECT_STREQ(texture_format_name(7), "compressed luminance alpha");
    EXPECT_STREQ(texture_format_name(200), "RGB");   // the player reads it as entry 0
    BrowserTextureList list;
    BrowserTexture t{};
    t.width = 64;
    t.height = 32;
    t.format = 2;   // luminance
    list.textures.push_back(t);
    t.format = 1;
    t.filter = 2;   // mipmapped RGBA: a third more
    list.textures.push_back(t);
    t.cube = true;
    t.filter = 0;
    t.format = 0;
    list.textures.push_back(t);
    EXPECT_EQ(texture_list_bytes(&list), 64u * 32 + 64 * 32 * 4 * 4 / 3 + 64 * 32 * 4 * 6);
}

// 256 by 128 in 800 by 600 scales by 800/256 to 800 by 400 and is centred vertically, y 20 plus
// (600 - 400)/2; 100 by 400 scales by 1.5 to 150 by 600 and x is (800 - 150)/2 = 325.
TEST(PreviewTextures, BrowserLayoutFitsAndCrossesCubes) {
    BrowserTexture t{};
    t.width = 256;
    t.height = 128;
    TextureViewRect r[TEXTURE_VIEW_MAX_RECTS];
    ASSERT_EQ(texture_view_layout(&t, 10, 20, 800, 600, r), 1u);
    EXPECT_EQ(r[0].x, 10);
    EXPECT_EQ(r[0].y, 20 + 100);
    EXPECT_EQ(r[0].width, 800);
    EXPECT_EQ(r[0].height, 400);
    t.width = 100;
    t.height = 400;
    ASSERT_EQ(texture_view_layout(&t, 0, 0, 800, 600, r), 1u);
    EXPECT_EQ(r[0].width, 150);
    EXPECT_EQ(r[0].height, 600);
    EXPECT_EQ(r[0].x, 325);
    t.cube = true;
    // The cross is four cells wide and three high, so the cell is the smaller of 800/4 and 700/3,
    // 200, and the 600-high cross starts at y 50.
    ASSERT_EQ(texture_view_layout(&t, 0, 0, 800, 700, r), 6u);
    // Cells of 200: +X right of +Z, -X left, +Y above, -Y below, -Z far right.
    const int32_t want[6][2] = {{400, 250}, {0, 250}, {200, 50}, {200, 450}, {200, 250}, {600, 250}};
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(r[f].face, f);
        EXPECT_EQ(r[f].x, want[f][0]) << f;
        EXPECT_EQ(r[f].y, want[f][1]) << f;
        EXPECT_EQ(r[f].width, 200);
        EXPECT_EQ(r[f].height, 200);
    }
    // A zero-sized texture yields no rectangles.
    t.width = 0;
    EXPECT_EQ(texture_view_layout(&t, 0, 0, 800, 600, r), 0u);
}

}  // namespace
