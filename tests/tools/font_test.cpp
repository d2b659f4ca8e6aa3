// `tavtool font`: a font made from DejaVu Sans Bold fills the 87 slots in
// their order with the font's own glyphs, its widths are the font's advance
// widths, and a text object drawn with it (through `tavtool render`) shows the
// intended letters where the layout puts them; faulty, damaged and hostile
// fonts fail with a message and leave nothing behind. FreeType is asked
// independently (through its own loading and rendering calls) for what the
// font holds.
// Depends on: tests/support (package_builder, temp_dir), FreeType,
// stb_image, the player's XML parser and model reader, the tavtool binary.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gen/mesh.h"
#include "package_builder.h"
#include "storage/package.h"
#include "storage/xml.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char* const DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int PIXELS_PER_EM = 64;
constexpr int SLOTS = 87;
// The slots in order, as the player's text layout maps bytes to them.
const char* const SLOT_TEXT =
    "aAáÁbBcCdDeEéÉfFgGhHiIíÍjJkKlLmMnNoOóÓöÖőŐpPqQrRřŘsStTuUúÚüÜűŰvVwWxXyYzZ?!0123456789&/ ";

std::vector<uint32_t> codepoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = uint8_t(utf8[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else {
            out.push_back(((b & 0x1Fu) << 6) | (uint8_t(utf8[i + 1]) & 0x3Fu));
            i += 2;
        }
    }
    return out;
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string tool(const std::string& args) { return std::string(TAV_TAVTOOL_PATH) + " " + args; }
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct Alpha {   // a glyph image's alpha channel, top row first
    int width = 0, height = 0;
    std::vector<uint8_t> a;
    float at(int x, int y) const { return a[size_t(y) * size_t(width) + size_t(x)] / 255.0f; }
};

Alpha read_alpha(const fs::path& path) {
    Alpha out;
    int channels = 0;
    uint8_t* rgba = stbi_load(path.c_str(), &out.width, &out.height, &channels, 4);
    if (!rgba) return out;
    for (int i = 0; i < out.width * out.height; ++i) out.a.push_back(rgba[4 * i + 3]);
    stbi_image_free(rgba);
    return out;
}

struct Glyph {
    int model = 0, bitmap = 0;
    float offset = 0, width = 0;
};

struct Quad {   // a glyph model's extent in model units
    float left = 0, right = 0, bottom = 0, top = 0;
};

Quad model_extent(const std::vector<uint8_t>& entry) {
    TestStream stream(test_package({{"m", entry}}));
    std::optional<std::vector<uint8_t>> file = package_read_compressed(stream.file, "m");
    Quad q{1e9f, -1e9f, 1e9f, -1e9f};
    if (!file) return q;
    Mesh mesh{};
    if (!mesh_parse_model(&mesh, file->data(), file->size() - 1)) return q;
    for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
        q.left = std::min(q.left, mesh.positions[3 * v]);
        q.right = std::max(q.right, mesh.positions[3 * v]);
        q.bottom = std::min(q.bottom, mesh.positions[3 * v + 1]);
        q.top = std::max(q.top, mesh.positions[3 * v + 1]);
    }
    return q;
}

// The font made once for the whole suite: DejaVu Sans Bold, 64 pixels per em, one em = 1 unit.
class FontTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        out_dir = new fs::path(dir->file("font"));
        status = run_command(tool(std::string("font ") + DEJAVU_BOLD + " " + quoted(*out_dir) +
                                  " --size 64 --name dv"),
                             output = new std::string, true);
        FT_Init_FreeType(&library);
        FT_New_Face(library, DEJAVU_BOLD, 0, &face);
        FT_Set_Pixel_Sizes(face, 0, PIXELS_PER_EM);

        glyphs = new std::vector<Glyph>;
        const std::vector<uint8_t> text = read_bytes(*out_dir / "dv.xml");
        fragment = new std::string(text.begin(), text.end());
        // The fragment is a block of elements: wrapped in a root it parses as a document.
        XmlNode* document = xml_parse(("<Block>" + *fragment + "</Block>").c_str());
        for (const XmlNode* e = document->first_child ? document->first_child->first_child : nullptr; e; e = e->next) {
            if (std::strcmp(e->name, "Font") != 0) continue;
            for (const XmlNode* g = e->first_child; g; g = g->next)
                glyphs->push_back({xml_attr_int(g, "model"), xml_attr_int(g, "bitmap"), xml_attr_float(g, "offset"),
                                   xml_attr_float(g, "width")});
        }
        xml_free(document);
    }
    static void TearDownTestSuite() {
        delete glyphs;
        delete fragment;
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        delete output;
        delete out_dir;
        delete dir;
    }

    static std::string slot_file(int slot, const char* extension) {
        char name[32];
        std::snprintf(name, sizeof name, "dv_%02d.%s", slot, extension);
        return name;
    }

    static TempDir* dir;
    static fs::path* out_dir;
    static int status;
    static std::string* output;
    static std::string* fragment;
    static FT_Library library;
    static FT_Face face;
    static std::vector<Glyph>* glyphs;
};

TempDir* FontTool::dir = nullptr;
fs::path* FontTool::out_dir = nullptr;
int FontTool::status = -1;
std::string* FontTool::output = nullptr;
std::string* FontTool::fragment = nullptr;
FT_Library FontTool::library = nullptr;
FT_Face FontTool::face = nullptr;
std::vector<Glyph>* FontTool::glyphs = nullptr;

TEST_F(FontTool, FillsTheSlotsInOrderWithTheFontsGlyphs) {
    ASSERT_EQ(status, 0) << *output;
    const std::vector<uint32_t> expected = codepoints(SLOT_TEXT);
    ASSERT_EQ(expected.size(), size_t(SLOTS));
    ASSERT_EQ(glyphs->size(), size_t(SLOTS)) << *fragment;
    ASSERT_NE(face, nullptr);
    int next_handle = 1;
    for (int slot = 0; slot < SLOTS; ++slot) {
        const Glyph& g = (*glyphs)[size_t(slot)];
        ASSERT_NE(FT_Get_Char_Index(face, expected[size_t(slot)]), 0u) << "DejaVu lacks slot " << slot;
        if (expected[size_t(slot)] == ' ') {   // no ink: the space only advances
            EXPECT_EQ(g.model, 0);
            EXPECT_EQ(g.bitmap, 0);
            EXPECT_FALSE(fs::exists(*out_dir / slot_file(slot, "png")));
            continue;
        }
        // Drawn glyphs take handles in slot order.
        EXPECT_EQ(g.model, next_handle) << slot;
        EXPECT_EQ(g.bitmap, next_handle) << slot;
        ++next_handle;

        // The image is the font's own rendering of that character, trimmed, in a clear margin.
        const Alpha image = read_alpha(*out_dir / slot_file(slot, "png"));
        ASSERT_GT(image.width, 0) << slot;
        // FreeType's own unhinted outline rendering of the character.
        ASSERT_EQ(FT_Load_Char(face, expected[size_t(slot)], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER),
                  0)
            << slot;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int w = int(bitmap.width), h = int(bitmap.rows);
        const int xoff = face->glyph->bitmap_left, yoff = -face->glyph->bitmap_top;
        auto ink = [&](int x, int y) { return bitmap.buffer[y * bitmap.pitch + x]; };
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (ink(x, y)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        const int margin_x = (image.width - (right - left + 1)) / 2;
        const int margin_y = (image.height - (bottom - top + 1)) / 2;
        EXPECT_GE(margin_x, 2) << slot;
        EXPECT_EQ(margin_x, margin_y) << slot;
        int differing = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const int sx = x - margin_x + left, sy = y - margin_y + top;
                const bool inside = sx >= left && sx <= right && sy >= top && sy <= bottom;
                const uint8_t want = inside ? ink(sx, sy) : 0;
                if (image.a[size_t(y) * size_t(image.width) + size_t(x)] != want) ++differing;
            }
        EXPECT_EQ(differing, 0) << "slot " << slot << " is not the font's glyph for U+" << std::hex
                                << expected[size_t(slot)];

        // The quad covers the image at 64 pixels per unit, its left edge at the pen minus the offset.
        const Quad q = model_extent(read_bytes(*out_dir / slot_file(slot, "mdl")));
        EXPECT_NEAR(q.left, 0.0f, 1e-6f) << slot;
        EXPECT_NEAR(q.right, image.width / float(PIXELS_PER_EM), 1e-5f) << slot;
        EXPECT_NEAR(q.top - q.bottom, image.height / float(PIXELS_PER_EM), 1e-5f) << slot;
        EXPECT_NEAR(-g.offset, (xoff + left - margin_x) / float(PIXELS_PER_EM), 1e-5f) << slot;
        EXPECT_NEAR(q.top, -(yoff + top - margin_y) / float(PIXELS_PER_EM), 1e-5f) << slot;
    }
}

TEST_F(FontTool, WidthsAreTheFontsAdvanceWidths) {
    ASSERT_EQ(glyphs->size(), size_t(SLOTS)) << *output;
    const std::vector<uint32_t> expected = codepoints(SLOT_TEXT);
    const float per_unit = 1.0f / float(face->units_per_EM);   // one em = 1 model unit
    for (int slot = 0; slot < SLOTS; ++slot) {
        FT_Fixed advance = 0;
        ASSERT_EQ(FT_Get_Advance(face, FT_Get_Char_Index(face, expected[size_t(slot)]), FT_LOAD_NO_SCALE, &advance), 0);
        EXPECT_NEAR((*glyphs)[size_t(slot)].width, float(advance) * per_unit, 1e-5f) << "slot " << slot;
    }
}

// A text object drawn with the font through `tavtool render`: each letter's
// screen region matches its own glyph image, and better than any other glyph.
TEST_F(FontTool, ATextObjectReadsAsItsLetters) {
    ASSERT_EQ(status, 0) << *output;
    constexpr int WIDTH = 640, HEIGHT = 360;
    constexpr float CAMERA_Z = 6, FOV = 50, X0 = -2.2f, Y0 = -0.3f;
    const std::string text = "Kő7&gÉ";
    const std::vector<uint32_t> wanted = codepoints(text);
    const std::vector<uint32_t> order = codepoints(SLOT_TEXT);

    std::vector<TestEntry> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(*out_dir))
        if (e.path().extension() != ".xml")
            entries.push_back({e.path().filename().string(), read_bytes(e.path())});
    const std::string zero = "<v type=\"static\" value=\"0\"/>";
    const std::string one = "<v type=\"static\" value=\"1\"/>";
    auto value = [](float v) { return "<v type=\"static\" value=\"" + std::to_string(v) + "\"/>"; };
    const std::string demo =
        "<Demo enable_texture_combiners=\"1\" title=\"font\"><Font_section>" + *fragment +
        "</Font_section><Scenes><Scene name=\"s\"><o name=\"t\" type=\"2\" object=\"0\" material=\"0\" font=\"1\" "
        "text=\"" + text + "\">" + value(X0) + value(Y0) + zero + zero + zero + zero + one + one + one +
        "<vis value=\"0\"/><shift value=\"0\"/><bb value=\"0\"/></o></Scene>"
        "<Track1><c id=\"1\" space_before=\"0\" length=\"100\" offset=\"0\" type=\"0\" rtex=\"0\" clearcolor=\"0\" "
        "clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">" + zero + zero + value(CAMERA_Z) + zero +
        zero + zero + value(FOV) + value(100) + value(float(WIDTH) / HEIGHT) + "</c></Track1></Scenes></Demo>";
    entries.push_back({PACKAGE_DEMO_ENTRY, test_compress(test_bytes(demo))});
    const fs::path package = dir->file("text.dpk");
    const std::vector<uint8_t> bytes = test_package(entries);
    std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    std::string messages;
    const fs::path prefix = dir->file("frame");
    ASSERT_EQ(run_command(tool("render " + quoted(package) + " --time 50 --size 640x360 --out " + quoted(prefix)),
                          &messages, true), 0) << messages;
    int fw = 0, fh = 0, channels = 0;
    uint8_t* frame = stbi_load((prefix.string() + "_000050.png").c_str(), &fw, &fh, &channels, 1);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(fw, WIDTH);
    auto lit = [&](int x, int y) { return frame[size_t(y) * WIDTH + size_t(x)] / 255.0f; };

    // Every drawn glyph's image, to compare each letter's region against all of them.
    std::vector<Alpha> images(SLOTS);
    for (int slot = 0; slot < SLOTS; ++slot)
        if ((*glyphs)[size_t(slot)].model) images[size_t(slot)] = read_alpha(*out_dir / slot_file(slot, "png"));

    const float pixels_per_unit = (HEIGHT / 2.0f) / (CAMERA_Z * std::tan(FOV / 2 * std::numbers::pi_v<float> / 180));
    float pen = 0;
    std::vector<uint8_t> covered(size_t(WIDTH) * HEIGHT, 0);
    for (uint32_t c : wanted) {
        const int slot = int(std::find(order.begin(), order.end(), c) - order.begin());
        const Glyph& g = (*glyphs)[size_t(slot)];
        pen -= g.offset;
        const Quad q = model_extent(read_bytes(*out_dir / slot_file(slot, "mdl")));
        const float sx0 = WIDTH / 2.0f + (X0 + pen + q.left) * pixels_per_unit;
        const float sx1 = WIDTH / 2.0f + (X0 + pen + q.right) * pixels_per_unit;
        const float sy0 = HEIGHT / 2.0f - (Y0 + q.top) * pixels_per_unit;
        const float sy1 = HEIGHT / 2.0f - (Y0 + q.bottom) * pixels_per_unit;
        pen += g.width + g.offset;

        // Mean difference between the frame and an image stretched over the region.
        auto difference = [&](const Alpha& image) {
            double sum = 0;
            int n = 0;
            for (int y = int(std::ceil(sy0)); y < int(sy1); ++y)
                for (int x = int(std::ceil(sx0)); x < int(sx1); ++x) {
                    const int ix = std::clamp(int((x + 0.5f - sx0) / (sx1 - sx0) * image.width), 0, image.width - 1);
                    const int iy = std::clamp(int((y + 0.5f - sy0) / (sy1 - sy0) * image.height), 0, image.height - 1);
                    sum += std::fabs(lit(x, y) - image.at(ix, iy));
                    ++n;
                }
            return n ? sum / n : 1.0;
        };
        for (int y = int(sy0); y <= int(sy1); ++y)
            for (int x = int(sx0); x <= int(sx1); ++x)
                if (x >= 0 && y >= 0 && x < WIDTH && y < HEIGHT) covered[size_t(y) * WIDTH + size_t(x)] = 1;
        const double own = difference(images[size_t(slot)]);
        EXPECT_LT(own, 0.06) << "slot " << slot;
        for (int other = 0; other < SLOTS; ++other) {
            if (other == slot || images[size_t(other)].a.empty()) continue;
            // Capitals and small letters of one shape (o O, ö Ö ...) stretch alike: skip the other case.
            if ((other ^ 1) == slot && other < 72) continue;
            EXPECT_LT(own, difference(images[size_t(other)])) << "slot " << slot << " reads like slot " << other;
        }
    }
    // Nothing is drawn outside the letters.
    int stray = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            if (!covered[size_t(y) * WIDTH + size_t(x)] && lit(x, y) > 0.1f) ++stray;
    EXPECT_EQ(stray, 0);
    stbi_image_free(frame);
}

// What the small TrueType font below holds: one square glyph for the
// characters first..last, and the faults a damaged or hostile font may have.
struct SmallFont {
    uint32_t first = 'a', last = 'z';
    uint32_t units_per_em = 1000;
    const char* renamed_table = nullptr;   // this table's tag is spoilt: the font lacks it
    bool damaged_glyph = false;            // the square claims far more points than it holds
};

// A TrueType font of one square glyph for the small letters a..z only (or what `shape` says).
std::vector<uint8_t> small_font(const SmallFont& shape = {}) {
    struct Bytes {
        std::vector<uint8_t> b;
        Bytes& u16(uint32_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); return *this; }
        Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
        Bytes& zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
    };
    Bytes head, hhea, hmtx, maxp, loca, glyf, cmap;
    head.u32(0x00010000).u32(0).u32(0).u32(0x5F0F3CF5).u16(0).u16(shape.units_per_em).zeros(16)
        .u16(0).u16(0).u16(600).u16(700).u16(0).u16(8).u16(2).u16(0).u16(0);          // short loca
    hhea.u32(0x00010000).u16(800).u16(0xFF38).u16(0).u16(600).zeros(22).u16(2);    // two metrics
    hmtx.u16(500).u16(0).u16(600).u16(50);        // missing glyph: advance 500; the square: 600
    maxp.u32(0x00005000).u16(2);
    // One contour of four points (the last point's index), all on the curve, 16-bit deltas.
    glyf.u16(1).u16(50).u16(0).u16(550).u16(700).u16(shape.damaged_glyph ? 0x7FF0 : 3).u16(0);
    glyf.b.insert(glyf.b.end(), 4, 0x01);
    for (uint32_t x : {50u, 500u, 0u, 0x10000u - 500}) glyf.u16(x);
    for (uint32_t y : {0u, 0u, 700u, 0u}) glyf.u16(y);
    loca.u16(0).u16(0).u16(uint32_t(glyf.b.size() / 2));
    // Format 4: first..last through the glyph array (all glyph 1), then the closing segment.
    const uint32_t count = shape.last - shape.first + 1;
    cmap.u16(0).u16(1).u16(3).u16(1).u32(12);
    cmap.u16(4).u16(32 + 2 * count).u16(0).u16(4).u16(4).u16(1).u16(0);
    cmap.u16(shape.last).u16(0xFFFF).u16(0).u16(shape.first).u16(0xFFFF).u16(0).u16(1).u16(4).u16(0);
    for (uint32_t i = 0; i < count; ++i) cmap.u16(1);

    const std::pair<const char*, Bytes*> tables[] = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head},
                                                     {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},
                                                     {"maxp", &maxp}};
    Bytes font;
    font.u32(0x00010000).u16(7).u16(64).u16(2).u16(48);
    uint32_t at = 12 + 16 * 7;
    for (const auto& [tag, table] : tables) {
        const bool spoilt = shape.renamed_table && std::strcmp(tag, shape.renamed_table) == 0;
        font.b.insert(font.b.end(), tag, tag + 3);
        font.b.push_back(spoilt ? '_' : uint8_t(tag[3]));
        font.u32(0).u32(at).u32(uint32_t(table->b.size()));
        at += uint32_t((table->b.size() + 3) / 4 * 4);
    }
    for (const auto& [tag, table] : tables) {
        font.b.insert(font.b.end(), table->b.begin(), table->b.end());
        font.zeros((4 - table->b.size() % 4) % 4);
    }
    return font.b;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

TEST(FontToolMissing, GlyphsTheFontLacksAreReportedAndOnlyAdvance) {
    TempDir dir;
    const fs::path font = dir.file("small.ttf");
    write_bytes(font, small_font());
    std::string output;
    ASSERT_EQ(run_command(tool("font " + quoted(font) + " " + quoted(dir.file("out")) + " --name sm --em 2"),
                          &output, true),
              0)
        << output;
    EXPECT_NE(output.find("has no glyph for A (U+0041, slot 1); it only advances the pen"), std::string::npos)
        << output;
    EXPECT_NE(output.find("has no glyph for \xC5\x91 (U+0151, slot 40)"), std::string::npos) << output;

    const std::vector<uint8_t> text = read_bytes(dir.file("out") / "sm.xml");
    XmlNode* document = xml_parse(("<Block>" + std::string(text.begin(), text.end()) + "</Block>").c_str());
    const XmlNode* font_element = nullptr;
    for (const XmlNode* e = document->first_child->first_child; e; e = e->next)
        if (std::strcmp(e->name, "Font") == 0) font_element = e;
    ASSERT_NE(font_element, nullptr);
    const std::vector<uint32_t> order = codepoints(SLOT_TEXT);
    int slot = 0, reported = 0, drawn = 0;
    for (const XmlNode* g = font_element->first_child; g; g = g->next, ++slot) {
        const bool present = order[size_t(slot)] >= 'a' && order[size_t(slot)] <= 'z';
        // Two units per em: the square advances 1.2, a missing glyph as the missing-glyph box, 1.0.
        EXPECT_FLOAT_EQ(xml_attr_float(g, "width"), present ? 1.2f : 1.0f) << slot;
        EXPECT_EQ(xml_attr_int(g, "model") != 0, present) << slot;
        EXPECT_EQ(xml_attr_int(g, "bitmap") != 0, present) << slot;
        EXPECT_EQ(fs::exists(dir.file("out") / ("sm_" + std::string(slot < 10 ? "0" : "") + std::to_string(slot) +
                                                ".png")),
                  present)
            << slot;
        drawn += present ? 1 : 0;
    }
    xml_free(document);
    EXPECT_EQ(slot, SLOTS);
    EXPECT_EQ(drawn, 26);
    for (size_t at = output.find("has no glyph for"); at != std::string::npos;
         at = output.find("has no glyph for", at + 1))
        ++reported;
    EXPECT_EQ(reported, SLOTS - 26);
}

TEST(FontToolErrors, FaultyInputFailsWithAMessage) {
    TempDir dir;
    const fs::path text = dir.file("notes.ttf");
    std::ofstream(text) << "not a font at all, just some text that is long enough";
    const fs::path tiny = dir.file("tiny.ttf");
    std::ofstream(tiny) << "OTTO";
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {quoted(dir.file("absent.ttf")) + " " + quoted(dir.file("o1")), "absent.ttf"},
        {quoted(text) + " " + quoted(dir.file("o2")), "not a TrueType or OpenType font"},
        {quoted(tiny) + " " + quoted(dir.file("o3")), "not a TrueType or OpenType font"},
        {std::string(DEJAVU_BOLD) + " " + quoted(text), "is not a folder"},
        {std::string(DEJAVU_BOLD) + " " + quoted(text / "sub"), "cannot create"},
        {std::string(DEJAVU_BOLD) + " " + quoted(dir.file("o4")) + " --name 'a b'", "--name"},
        {std::string(DEJAVU_BOLD) + " " + quoted(dir.file("o5")) + " --name " + std::string(26, 'n'), "--name"},
        {std::string(DEJAVU_BOLD) + " " + quoted(dir.file("o6")) + " --size 2", "--size"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_NE(run_command(tool("font " + c.args), &output, true), 0) << c.args;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.args << "\n" << output;
    }
    for (const char* made : {"o1", "o2", "o3", "o4", "o5", "o6"}) EXPECT_FALSE(fs::exists(dir.file(made))) << made;
}

// Fonts as they come from the internet, damaged or made to harm: each ends
// with status 1 and a message naming the file and what is wrong, and no
// output folder is made.
TEST(FontToolErrors, DamagedAndHostileFontsFailWithAMessageAndLeaveNothing) {
    TempDir dir;
    const std::vector<uint8_t> dejavu = read_bytes(DEJAVU_BOLD);
    ASSERT_FALSE(dejavu.empty());
    std::vector<uint8_t> garbage(4096);
    uint32_t state = 12345;
    for (uint8_t& b : garbage) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> truetype_garbage = {0, 1, 0, 0, 0, 9};   // nine tables, all nonsense
    truetype_garbage.insert(truetype_garbage.end(), garbage.begin(), garbage.end());
    // A collection header naming two fonts, both far past the end of the file.
    const std::vector<uint8_t> collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2,
                                             0x7F, 0, 0, 0, 0x7F, 0, 1, 0};
    const std::string bdf =
        "STARTFONT 2.1\nFONT -misc-tiny-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
        "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR a\nENCODING 97\n"
        "SWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n";
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"header_only.ttf", {dejavu.begin(), dejavu.begin() + 100}, "", "not a TrueType or OpenType font"},
        {"half.ttf", {dejavu.begin(), dejavu.begin() + long(dejavu.size() / 2)}, "", "not a TrueType or OpenType font"},
        {"garbage.ttf", garbage, "", "not a TrueType or OpenType font"},
        {"truetype_garbage.ttf", truetype_garbage, "", "not a TrueType or OpenType font"},
        {"collection.ttc", collection, "", "not a TrueType or OpenType font"},
        {"dejavu.ttf", dejavu, "--index 1", "holds 1 font (index 0): there is no font 1"},
        {"bitmap.bdf", test_bytes(bdf), "", "a BDF font, not TrueType or OpenType"},
        {"no_cmap.ttf", small_font({.renamed_table = "cmap"}), "", "has no Unicode character map"},
        {"no_head.ttf", small_font({.renamed_table = "head"}), "", "not a TrueType or OpenType font"},
        // FreeType reads a font without outlines as one of empty glyphs.
        {"no_glyf.ttf", small_font({.renamed_table = "glyf"}), "", "has no glyph with ink for any of the 87"},
        {"han_only.ttf", small_font({.first = 0x4E00, .last = 0x4E00}), "",
         "has no glyph with ink for any of the 87 characters of a Font (87 missing)"},
        {"huge_glyph.ttf", small_font({.units_per_em = 16}), "",
         "the glyph for a (U+0061, slot 0) reaches more than 4 ems from the pen"},
        {"damaged_glyph.ttf", small_font({.damaged_glyph = true}), "", "the glyph for a (U+0061, slot 0) is damaged"},
    };
    for (const Case& c : cases) {
        const fs::path font = dir.file(c.file);
        write_bytes(font, c.bytes);
        const fs::path out = dir.file(std::string(c.file) + ".out");
        std::string output;
        EXPECT_EQ(run_command(tool("font " + quoted(font) + " " + quoted(out) + " " + c.options), &output, true), 1)
            << c.file << "\n" << output;
        EXPECT_NE(output.find("tavtool font: " + font.string() + ": " + c.message), std::string::npos)
            << c.file << "\n" << output;
        EXPECT_FALSE(fs::exists(out)) << c.file;
    }
}

// A file that cannot be written (a folder stands in its place) fails the run
// and takes back the files it wrote before it.
TEST(FontToolErrors, AFileThatCannotBeWrittenLeavesNothingBehind) {
    TempDir dir;
    const fs::path font = dir.file("small.ttf");
    write_bytes(font, small_font());
    const fs::path out = dir.file("out");
    fs::create_directories(out / "sm_10.png");   // the slot of 'e'
    std::string output;
    EXPECT_EQ(run_command(tool("font " + quoted(font) + " " + quoted(out) + " --name sm"), &output, true), 1)
        << output;
    EXPECT_NE(output.find("tavtool font: "), std::string::npos) << output;
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"sm_10.png"});
}

}  // namespace
