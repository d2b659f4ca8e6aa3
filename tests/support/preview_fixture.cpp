// Demo records for the studio's tests: see preview_fixture.h.
#include "preview_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "demo/demo.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "demo/variable.h"
#include "storage/xml.h"

// Only the children of each section under the root element are dispatched. Unnamed nodes are
// skipped, and any name beginning with "Track" (Track1, Track2) goes to track_load.
PreviewDemo::PreviewDemo(std::string xml) : text(std::move(xml)) {
    root = xml_parse(text.c_str());
    demo = demo_create();
    const XmlNode* document = root->first_child;
    for (const XmlNode* section = document ? document->first_child : nullptr; section; section = section->next)
        for (const XmlNode* e = section->first_child; e; e = e->next) {
            if (!e->name) continue;
            if (std::strcmp(e->name, "Variable") == 0) variable_load(demo, e);
            else if (std::strcmp(e->name, "Scene") == 0) scene_load(demo, e);
            else if (std::strncmp(e->name, "Track", 5) == 0) track_load(demo, e);
        }
}

PreviewDemo::~PreviewDemo() { demo_unload(root, demo, nullptr); }

std::string test_clip(int scene, int space_before, int length, int type, int rtex, const std::string& camera) {
    // Looking down -Z from the origin: field of view 60, far 100, aspect 1.5.
    static const char* const NAMES[] = {"posx", "posy", "posz", "rotx", "roty", "rotz", "fov", "far", "aspect"};
    static const char* const VALUES[] = {"0", "0", "0", "0", "0", "0", "60", "100", "1.5"};
    // A non-empty `camera` replaces all nine default elements; it is not merged with them.
    std::string children = camera;
    if (children.empty())
        for (size_t k = 0; k < sizeof NAMES / sizeof NAMES[0]; ++k)
            children += std::string("<") + NAMES[k] + " type=\"static\" value=\"" + VALUES[k] + "\"/>";
    // Every clip has offset 0 and clearcolor 0 and clears both the colour and depth buffers; only
    // the scene, timing, type and rtex vary.
    return "<clip id=\"" + std::to_string(scene) + "\" space_before=\"" + std::to_string(space_before) +
           "\" length=\"" + std::to_string(length) + "\" offset=\"0\" type=\"" + std::to_string(type) + "\" rtex=\"" +
           std::to_string(rtex) + "\" clearcolor=\"0\" clearcolorbuffer=\"1\" clearzbuffer=\"1\">" + children +
           "</clip>";
}

std::string test_scene(const std::string& name) { return "<Scene name=\"" + name + "\"></Scene>"; }

std::string test_document(const std::string& things, const std::string& timeline) {
    // `things` and `timeline` are inserted as given, so they must already be well-formed element
    // text.
    return "<Demo><Things>" + things + "</Things><Timeline>" + timeline + "</Timeline></Demo>";
}

std::string test_read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // For an unreadable file, the stream inserts nothing and the result is empty.
    text << in.rdbuf();
    return text.str();
}
