// Lights: "Light" element loading and evaluation of its nine values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "demo/light.h"
#include "demo/demo.h"
#include "demo/variable.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// Fixture holding a Demo with only the light and variable pools created. The light loader and the
// variable loader write into these pools, and the destructor destroys both.
struct LightDemo {
    Demo demo{};
    LightDemo() {
        demo.lights = pool_create(sizeof(Light));
        demo.variables = pool_create(sizeof(Variable));
    }
    ~LightDemo() {
        pool_destroy(demo.lights);
        pool_destroy(demo.variables);
    }
    // Parses the text and hands its first element to variable_load if it is named exactly
    // "Variable", otherwise to light_load. It then returns the record whose handle equals the
    // pool's count, which is the newest one; a load that adds nothing therefore returns the last
    // existing record.
    Light* load(const std::string& xml) {
        XmlNode* document = xml_parse(xml.c_str());
        const XmlNode* element = document->first_child;
        if (std::strcmp(element->name, "Variable") == 0)
            variable_load(&demo, element);
        else
            light_load(&demo, element);
        // The tests read light->name after this free, so they expect the loader to keep its own
        // copy of the name.
        xml_free(document);
        return pool_get<Light>(demo.lights, demo.lights->count);
    }
};

// Builds one value child, for example value("static", "1.5") gives <v type="static" value="1.5"/>.
std::string value(const char* type, const std::string& v) {
    return std::string("<v type=\"") + type + "\" value=\"" + v + "\"/>";
}

// A Light whose value k is k + 0.5, except value `dynamic_k`, which names Variable 3.
std::string light_xml(int dynamic_k) {
    // Values are numbered k = g * 3 + j: ambient is 0..2, diffuse is 3..5 and position is 6..8.
    // For example, dynamic_k = 4 makes the second diffuse child <v type="dynamic" value="3"/>.
    // Passing -1 matches no k, so all nine are static.
    std::string xml = "<Light name=\"sun\">";
    const char* groups[] = {"ambient", "diffuse", "position"};
    for (int g = 0; g < 3; ++g) {
        xml += std::string("<") + groups[g] + ">";
        for (int j = 0; j < 3; ++j) {
            const int k = g * 3 + j;
            xml += k == dynamic_k ? value("dynamic", "3") : value("static", std::to_string(k) + ".5");
        }
        xml += std::string("</") + groups[g] + ">";
    }
    return xml + "</Light>";
}

TEST(LightLoad, ReadsNineStaticValuesInOrder) {
    LightDemo f;
    Light* light = f.load(light_xml(-1));
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->name, "sun");
    EXPECT_EQ(light->dynamic_flags, 0);
    // Each expected value k + 0.5 is exactly representable as a float, so an exact comparison is
    // valid.
    for (uint32_t k = 0; k < LIGHT_VALUE_COUNT; ++k) EXPECT_EQ(light->values[k].value, k + 0.5f) << k;
}

// Each k gets a fresh fixture, so the expected flags contain only bit k. The handle 3 is stored in
// the variable field of that one value.
TEST(LightLoad, DynamicValueSetsItsBitAndKeepsTheHandle) {
    for (int k = 0; k < static_cast<int>(LIGHT_VALUE_COUNT); ++k) {
        LightDemo f;
        Light* light = f.load(light_xml(k));
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->dynamic_flags, 1u << k) << k;
        EXPECT_EQ(light->values[k].variable, 3u) << k;
        EXPECT_TRUE(light_value_dynamic(light, k));
    }
}

// Neither "Dynamic" nor "dynamic " with a trailing space, nor a missing type, makes a handle. All
// three are read as plain numbers, so the flags stay 0.
TEST(LightLoad, OnlyTheExactWordDynamicMakesAHandle) {
    LightDemo f;
    Light* light = f.load("<Light name=\"l\"><a>" + value("Dynamic", "2.5") + value("dynamic ", "1.5") +
                          "<v value=\"4\"/></a></Light>");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->dynamic_flags, 0);
    EXPECT_EQ(light->values[0].value, 2.5f);
    EXPECT_EQ(light->values[1].value, 1.5f);
    EXPECT_EQ(light->values[2].value, 4.0f);
}

// The group elements are named "a" and "d", not "ambient" and "diffuse", so the loader goes by
// child position. Only value 0 is given, the second group is empty and the third is absent.
TEST(LightLoad, MissingGroupsAndValuesStayZero) {
    LightDemo f;
    Light* light = f.load("<Light><a>" + value("static", "1") + "</a><d/></Light>");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->name[0], 0);
    EXPECT_EQ(light->values[0].value, 1.0f);
    for (uint32_t k = 1; k < LIGHT_VALUE_COUNT; ++k) EXPECT_EQ(light->values[k].variable, 0u) << k;
    EXPECT_EQ(light->dynamic_flags, 0);
}

// Four groups of four dynamic values are given, but only the first three groups and three values
// of each are read. That sets exactly nine bits: 0x1FF.
TEST(LightLoad, ExtraGroupsAndValuesAreNotRead) {
    LightDemo f;
    const std::string four = value("dynamic", "1") + value("dynamic", "1") + value("dynamic", "1") +
                             value("dynamic", "1");
    Light* light = f.load("<Light><a>" + four + "</a><d>" + four + "</d><p>" + four + "</p><x>" + four +
                          "</x></Light>");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->dynamic_flags, 0x1FF);
}

// pool_add is called until it returns 0, which leaves the pool full. The following load must not
// add a record, so the count stays at POOL_CAPACITY.
TEST(LightLoad, FullPoolCreatesNothing) {
    LightDemo f;
    while (pool_add(f.demo.lights) != 0) {
    }
    f.load(light_xml(-1));
    EXPECT_EQ(f.demo.lights->count, POOL_CAPACITY);
}

// The loop loads three Variables with handles 1 to 3, and only the third gets type "1". Variable 3
// evaluates to 2 * 10 + 5 = 25 at time 10 and 2 * 20 + 5 = 45 at time 20. The remaining eight
// outputs keep their static k + 0.5.
TEST(LightEvaluate, VariablesAreReadAtTheGivenTime) {
    LightDemo f;
    for (int n = 0; n < 3; ++n)   // Variable 3 is 2x + 5; 1 and 2 are constant
        f.load("<Variable><s type=\"" + std::string(n == 2 ? "1" : "0") +
               "\" length=\"1000\"><p>2</p><p>5</p></s></Variable>");
    Light* light = f.load(light_xml(LIGHT_DIFFUSE + 1));
    ASSERT_NE(light, nullptr);
    float out[LIGHT_VALUE_COUNT];
    light_evaluate(light, f.demo.variables, 10, out);
    for (uint32_t k = 0; k < LIGHT_VALUE_COUNT; ++k)
        EXPECT_EQ(out[k], k == LIGHT_DIFFUSE + 1 ? 25.0f : k + 0.5f) << k;
    EXPECT_EQ(light_value(light, LIGHT_DIFFUSE + 1, f.demo.variables, 20), 45.0f);
}

// No Variable was loaded, so handle 3 names nothing and the expected result is 0.
TEST(LightEvaluate, HandleNamingNoVariableReadsZero) {
    LightDemo f;
    Light* light = f.load(light_xml(LIGHT_POSITION));   // names Variable 3, which does not exist
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light_value(light, LIGHT_POSITION, f.demo.variables, 10), 0.0f);
}

}  // namespace
