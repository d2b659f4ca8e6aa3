// Material element: every child into its field, static and dynamic values,
// texture slots, uniforms, shader text decoding, and release.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "demo/material.h"
#include "demo/demo.h"
#include "gl_context.h"
#include "loader/loader.h"
#include "platform/caps.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// Fixture for Material loading. Unlike LightDemo, it keeps each parsed document until the next
// load or its own end. The destructor releases every record from handle 1 to count before
// destroying the pool, so each test's shader sources and plans are freed.
struct MaterialFixture {
    Demo demo{};
    RenderCaps caps{};
    XmlNode* document = nullptr;
    MaterialFixture() { demo.materials = pool_create(sizeof(Material)); }
    ~MaterialFixture() {
        for (uint32_t h = 1; h <= demo.materials->count; ++h) material_release(pool_get<Material>(demo.materials, h));
        pool_destroy(demo.materials);
        xml_free(document);
    }
    // Wraps the children in a Material element with the given name, loads it with a zeroed
    // RenderCaps, and returns the newest record, or the last one if the pool is full.
    Material* load(const std::string& children, const std::string& name = "m") {
        xml_free(document);
        document = xml_parse(("<Material name=\"" + name + "\">" + children + "</Material>").c_str());
        material_element_load(&demo, document->first_child, false, &caps);
        return pool_get<Material>(demo.materials, demo.materials->count);
    }
};

// Every child appears once with a distinct number so each field can be traced. fogtype 258 checks
// narrowing to one byte (258 = 0x102, low byte 2). Alpha's type "variable" is not "static", so it
// is dynamic. u25 lies past the uniforms the test expects and must not land in any slot.
const char* const FULL_MATERIAL =
    "<backface_culling value=\"1\"/>"
    "<depth_test value=\"2\"/>"
    "<normalization value=\"3\"/>"
    "<wireframe value=\"4\"/>"
    "<blend_function value=\"7\"/>"
    "<fogtype value=\"258\"/>"
    "<red type=\"static\" value=\"0.25\"/>"
    "<green type=\"dynamic\" value=\"11\"/>"
    "<blue type=\"static\" value=\"0.75\"/>"
    "<alpha type=\"variable\" value=\"12\"/>"
    "<linewidth type=\"static\" value=\"2.5\"/>"
    "<fogstart type=\"dynamic\" value=\"13\"/>"
    "<fogend type=\"static\" value=\"100\"/>"
    "<light1 value=\"21\"/>"
    "<light2 value=\"22\"/>"
    "<fogcolor value=\"23\"/>"
    "<texture1 value=\"31\" wrapmode=\"1\" cgenmode=\"2\" rotation=\"1\" function=\"3\"/>"
    "<texture2 value=\"32\" wrapmode=\"0\" cgenmode=\"1\" rotation=\"0\" function=\"5\"/>"
    "<texture3 value=\"33\" wrapmode=\"9\" cgenmode=\"7\" rotation=\"2\" function=\"1\"/>"
    "<enable_glsl value=\"1\"/>"
    "<glsl_uniforms u1=\"41\" u2=\"42\" u12=\"52\" u24=\"64\" u25=\"99\"/>"
    "<vertex_shader>attribute vec4 Position; void main(void) { gl_Position = Position; }</vertex_shader>"
    "<fragment_shader>void main(void) { gl_FragColor = vec4(1.0); }</fragment_shader>";

}  // namespace

TEST(Material, FullExampleFillsEveryField) {
    MaterialFixture f;
    const Material* m = f.load(FULL_MATERIAL, "shiny");
    EXPECT_STREQ(m->name, "shiny");
    EXPECT_EQ(m->backface_culling, 1);
    EXPECT_EQ(m->depth_test, 2);
    EXPECT_EQ(m->normalization, 3);
    EXPECT_EQ(m->wireframe, 4);
    EXPECT_EQ(m->blend_function, 7);
    EXPECT_EQ(m->fogtype, 2);  // 258 narrowed to its low byte

    // The seven animated values, in order, are red, green, blue, alpha, linewidth, fogstart and
    // fogend. Only green, alpha and fogstart are non-static, giving 0,1,0,1,0,1,0.
    const uint8_t switches[MATERIAL_ANIM_COUNT] = {0, 1, 0, 1, 0, 1, 0};
    for (uint32_t i = 0; i < MATERIAL_ANIM_COUNT; ++i) EXPECT_EQ(m->dynamic_switches[i], switches[i]) << i;
    EXPECT_EQ(m->red.value, 0.25f);
    EXPECT_EQ(m->green.variable, 11u);
    EXPECT_EQ(m->blue.value, 0.75f);
    EXPECT_EQ(m->alpha.variable, 12u);
    EXPECT_EQ(m->linewidth.value, 2.5f);
    EXPECT_EQ(m->fogstart.variable, 13u);
    EXPECT_EQ(m->fogend.value, 100.0f);

    EXPECT_EQ(m->light1, 21);
    EXPECT_EQ(m->light2, 22);
    EXPECT_EQ(m->fogcolor, 23);
    EXPECT_EQ(m->texture1, 31);
    EXPECT_EQ(m->texture2, 32);
    EXPECT_EQ(m->texture3, 33);
    const uint8_t wrap[3] = {1, 0, 9}, cgen[3] = {2, 1, 7}, rot[3] = {1, 0, 2}, fn[3] = {3, 5, 1};
    for (uint32_t s = 0; s < MATERIAL_TEXTURE_SLOTS; ++s) {
        EXPECT_EQ(m->wrapmode[s], wrap[s]) << s;
        EXPECT_EQ(m->cgenmode[s], cgen[s]) << s;
        EXPECT_EQ(m->rotation[s], rot[s]) << s;
        EXPECT_EQ(m->function[s], fn[s]) << s;
    }
    EXPECT_EQ(m->enable_glsl, 1);

    // Attribute uN goes to index N - 1: u1 to 0, u12 to 11, u24 to 23. The same values are
    // expected in both the material and its document_program.
    for (uint32_t i = 0; i < MATERIAL_UNIFORM_COUNT; ++i) {
        const int32_t expected = i == 0 ? 41 : i == 1 ? 42 : i == 11 ? 52 : i == 23 ? 64 : 0;
        EXPECT_EQ(m->uniform_variables[i], expected) << "u" << i + 1;
        EXPECT_EQ(m->document_program.uniform_variables[i], expected) << "u" << i + 1;
    }

    // Loading only stores the shader text with its length. No GL objects are created, so the names
    // stay 0 and the locations stay PROGRAM_LOCATION_NONE.
    const ProgramRecord& p = m->document_program;
    ASSERT_NE(p.vertex_source, nullptr);
    EXPECT_STREQ(p.vertex_source, "attribute vec4 Position; void main(void) { gl_Position = Position; }");
    EXPECT_EQ(p.vertex_length, std::strlen(p.vertex_source));
    EXPECT_STREQ(p.fragment_source, "void main(void) { gl_FragColor = vec4(1.0); }");
    EXPECT_EQ(p.fragment_length, std::strlen(p.fragment_source));
    EXPECT_EQ(p.vertex_shader, 0u);
    EXPECT_EQ(p.fragment_shader, 0u);
    EXPECT_EQ(p.program, 0u);
    EXPECT_EQ(p.shared_from, 0);
    EXPECT_EQ(p.position_location, PROGRAM_LOCATION_NONE);
    EXPECT_EQ(p.uniform_locations[23], PROGRAM_LOCATION_NONE);
    // Without shaders the fixed-function pass plan is prepared at load.
    EXPECT_NE(m->pass_plan, nullptr);
    EXPECT_EQ(m->generated_program, nullptr);
}

// This rule is the reverse of Light's. Only the exact type "static" gives a constant, and any
// other word, or no type at all, makes the value dynamic. A dynamic "0.5" is then parsed as an
// integer handle, giving 0.
TEST(Material, OnlyExactStaticTypeIsAConstant) {
    struct Case {
        const char* child;
        bool dynamic;
    };
    for (const Case& c : {Case{"<red type=\"static\" value=\"0.5\"/>", false},
                          Case{"<red type=\"Static\" value=\"0.5\"/>", true},
                          Case{"<red type=\"dynamic\" value=\"0.5\"/>", true},
                          Case{"<red value=\"0.5\"/>", true}}) {
        MaterialFixture f;
        const Material* m = f.load(c.child);
        EXPECT_EQ(m->dynamic_switches[MATERIAL_RED], c.dynamic ? 1 : 0) << c.child;
        if (c.dynamic)
            EXPECT_EQ(m->red.variable, 0u) << c.child;  // "0.5" read as an integer handle
        else
            EXPECT_EQ(m->red.value, 0.5f) << c.child;
    }
}

// "Red" does not match "red" and is skipped, so red stays 0. The second texture2 has no function
// attribute, and because a missing attribute reads as 0, it resets function[1] to 0 rather than
// keeping 4. "new one" is 7 bytes.
TEST(Material, LaterChildOverwritesEarlierAndUnknownChildrenAreIgnored) {
    MaterialFixture f;
    const Material* m = f.load(
        "<green type=\"dynamic\" value=\"4\"/><Red type=\"static\" value=\"9\"/><green type=\"static\" value=\"0.5\"/>"
        "<texture2 value=\"8\" function=\"4\"/><texture2 value=\"6\"/>"
        "<vertex_shader>old</vertex_shader><vertex_shader>new one</vertex_shader>");
    EXPECT_EQ(m->dynamic_switches[MATERIAL_GREEN], 0);
    EXPECT_EQ(m->green.value, 0.5f);
    EXPECT_EQ(m->red.value, 0.0f);
    EXPECT_EQ(m->texture2, 6);
    EXPECT_EQ(m->function[1], 0);
    EXPECT_STREQ(m->document_program.vertex_source, "new one");
    EXPECT_EQ(m->document_program.vertex_length, 7u);
}

// What material_load keeps of a document: the fields before the prepared
// parts, the uniforms and whether each shader source came.
std::vector<uint8_t> read_fields(const Material* m) {
    constexpr size_t FIELDS = offsetof(Material, pass_plan);
    std::vector<uint8_t> bytes(FIELDS + sizeof m->uniform_variables);
    std::memcpy(bytes.data(), m, FIELDS);
    std::memcpy(bytes.data() + FIELDS, m->uniform_variables, sizeof m->uniform_variables);
    bytes.push_back(uint8_t(m->enable_glsl));
    bytes.push_back(m->document_program.vertex_source ? 1 : 0);
    bytes.push_back(m->document_program.fragment_source ? 1 : 0);
    return bytes;
}

// The child as its rules describe it, every value 3 (a number read as a
// constant where the type decides).
std::string child_from_rules(const XmlChildRule& child) {
    std::string out = std::string("<") + child.name;
    for (const XmlValueRule& a : child.element->attributes) {
        const std::string name = a.numbered ? a.name + std::string("1") : a.name;
        out += " " + name + "=\"" + (a.words ? ANIM_TYPE_WORDS[0] : "3") + "\"";
    }
    return out + (child.element->text.kind != XML_VALUE_NONE ? ">x</" + std::string(child.name) + ">" : "/>");
}

// The checker, the reference and the schema know a Material's children from
// its rules: each one they list is read, and a name they lack is not.
TEST(Material, ReadsEveryChildItsRulesList) {
    MaterialFixture f;
    // Snapshot of an empty Material. Each generated child must change it.
    const std::vector<uint8_t> plain = read_fields(f.load(""));
    for (const XmlChildRule& child : MATERIAL_CHILDREN) {
        const std::string text = child_from_rules(child);
        EXPECT_NE(read_fields(f.load(text)), plain) << text;
    }
    // "blendfunction" without the underscore is not a listed child, so it must leave the snapshot
    // unchanged.
    EXPECT_EQ(read_fields(f.load("<blendfunction value=\"3\"/>")), plain);
}

// One texture child per fresh fixture. material_texture_slot(m, s) gives slot s's texture handle,
// and every other slot's five fields must stay 0.
TEST(Material, TextureChildFillsOnlyItsSlot) {
    for (uint32_t slot = 0; slot < MATERIAL_TEXTURE_SLOTS; ++slot) {
        MaterialFixture f;
        Material* m = f.load("<texture" + std::to_string(slot + 1) +
                             " value=\"7\" wrapmode=\"1\" cgenmode=\"2\" rotation=\"1\" function=\"4\"/>");
        for (uint32_t s = 0; s < MATERIAL_TEXTURE_SLOTS; ++s) {
            const bool mine = s == slot;
            EXPECT_EQ(*material_texture_slot(m, s), mine ? 7 : 0);
            EXPECT_EQ(m->wrapmode[s], mine ? 1 : 0);
            EXPECT_EQ(m->cgenmode[s], mine ? 2 : 0);
            EXPECT_EQ(m->rotation[s], mine ? 1 : 0);
            EXPECT_EQ(m->function[s], mine ? 4 : 0);
        }
    }
}

// Only &lt; and &gt; are turned into < and >, and &amp; is kept as written. The empty
// vertex_shader gives a non-null "" of length 0, which is distinct from the null of an absent
// shader.
TEST(Material, ShaderTextDecodesOnlyAngleBrackets) {
    MaterialFixture f;
    const Material* m = f.load(
        "<fragment_shader>if (a &lt; b &amp;&amp; c &gt; d) x = 1;</fragment_shader><vertex_shader></vertex_shader>");
    EXPECT_STREQ(m->document_program.fragment_source, "if (a < b &amp;&amp; c > d) x = 1;");
    EXPECT_EQ(m->document_program.fragment_length, std::strlen("if (a < b &amp;&amp; c > d) x = 1;"));
    ASSERT_NE(m->document_program.vertex_source, nullptr);
    EXPECT_STREQ(m->document_program.vertex_source, "");
    EXPECT_EQ(m->document_program.vertex_length, 0u);
}

// Bare children with no value attribute give 0. An empty name leaves name[0] as the terminator,
// and with no vertex_shader child the source stays null.
TEST(Material, MissingChildrenAndAttributesReadAsZero) {
    MaterialFixture f;
    const Material* m = f.load("<light1/><texture1/><glsl_uniforms/>", "");
    EXPECT_EQ(m->name[0], '\0');
    EXPECT_EQ(m->light1, 0);
    EXPECT_EQ(m->texture1, 0);
    EXPECT_EQ(m->blend_function, 0);
    EXPECT_EQ(m->document_program.vertex_source, nullptr);
    EXPECT_EQ(m->document_program.vertex_length, 0u);
    for (int32_t u : m->uniform_variables) EXPECT_EQ(u, 0);
}

// POOL_CAPACITY loads with light1 = 1 fill the pool. The extra load with light1 = 2 must neither
// add a record nor overwrite the last one.
TEST(Material, FullPoolCreatesNothing) {
    MaterialFixture f;
    for (uint32_t i = 0; i < POOL_CAPACITY; ++i) f.load("<light1 value=\"1\"/>");
    f.load("<light1 value=\"2\"/>");
    EXPECT_EQ(f.demo.materials->count, POOL_CAPACITY);
    EXPECT_EQ(pool_get<Material>(f.demo.materials, POOL_CAPACITY)->light1, 1);
}

// Releasing a zero-initialised Material must do nothing harmful. The loaded one is given a pass
// plan, a generated program and a generated vertex source if loading did not create them, so
// release has each kind of allocation to free. Release sets each pointer it frees to null.
TEST(Material, ReleaseFreesEverythingAndIsSafeOnZeroedRecords) {
    Material zeroed{};
    material_release(&zeroed);

    MaterialFixture f;
    Material* m = f.load(FULL_MATERIAL);
    if (!m->pass_plan) m->pass_plan = new PassPlan{};
    if (!m->generated_program) m->generated_program = new ProgramRecord{};
    if (!m->generated_program->vertex_source) m->generated_program->vertex_source = static_cast<char*>(std::malloc(4));
    material_release(m);
    EXPECT_EQ(m->pass_plan, nullptr);
    EXPECT_EQ(m->generated_program, nullptr);
    EXPECT_EQ(m->document_program.vertex_source, nullptr);
    EXPECT_EQ(m->document_program.fragment_source, nullptr);
    material_release(m);  // a second release finds nothing left
}

// Needs a live GL context. The test creates real shader and program objects for both the document
// program and the generated program.
TEST(MaterialGl, ReleaseDeletesShaderAndProgramObjects) {
    ASSERT_TRUE(test_gl_context());
    MaterialFixture f;
    Material* m = f.load(FULL_MATERIAL);
    ProgramRecord* own = &m->document_program;
    own->vertex_shader = glCreateShader(GL_VERTEX_SHADER);
    own->fragment_shader = glCreateShader(GL_FRAGMENT_SHADER);
    own->program = glCreateProgram();
    if (!m->generated_program) m->generated_program = new ProgramRecord{};
    if (!m->generated_program->program) m->generated_program->program = glCreateProgram();
    // The names are copied first because release sets the fields to 0, as the later checks show.
    const GLuint names[4] = {own->vertex_shader, own->fragment_shader, own->program, m->generated_program->program};
    material_release(m);
    EXPECT_FALSE(glIsShader(names[0]));
    EXPECT_FALSE(glIsShader(names[1]));
    EXPECT_FALSE(glIsProgram(names[2]));
    EXPECT_FALSE(glIsProgram(names[3]));
    EXPECT_EQ(own->vertex_shader, 0u);
    EXPECT_EQ(own->program, 0u);
    // No GL error is expected, so release must not delete any name twice or delete a name that
    // does not exist.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
