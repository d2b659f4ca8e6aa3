// Pieces of demo documents for tests (see document_text.h).
#include "document_text.h"

// Built by concatenation. std::to_string prints six decimal places, so 0.5 is written "0.500000",
// and magnitudes below 0.0000005 are written as zero.
std::string test_value(const char* tag, const char* type, double number) {
    return std::string("<") + tag + " type=\"" + type + "\" value=\"" + std::to_string(number) + "\"/>";
}

std::string test_v(const char* type, double number) { return test_value("v", type, number); }

std::string test_ortho_camera() {
    std::string camera;
    for (int i = 0; i < 6; ++i) camera += test_v("static", 0);
    // Six static zeros, then the projection value and two static values: nine children in all, the
    // count the header gives.
    return camera + test_v("ortographic", 0) + test_v("static", 100) + test_v("static", 1);
}

std::string test_flat_material(const std::string& name, double red, double green, double blue,
                               const std::string& extra) {
    // The flag elements and animated fields (alpha and line width 1) come in a fixed order, and
    // extra goes just before the closing tag, with no line breaks added.
    return "<Material name=\"" + name +
           "\"><backface_culling value=\"0\"/><depth_test value=\"1\"/><normalization value=\"0\"/>"
           "<wireframe value=\"0\"/><blend_function value=\"2\"/><fogtype value=\"0\"/>" +
           test_value("red", "static", red) + test_value("green", "static", green) +
           test_value("blue", "static", blue) + test_value("alpha", "static", 1) +
           test_value("linewidth", "static", 1) + test_value("fogstart", "static", 0) +
           test_value("fogend", "static", 1) + "<light1 value=\"0\"/><light2 value=\"0\"/><fogcolor value=\"0\"/>" +
           extra + "</Material>";
}
