// Pieces of demo documents that tests write: value elements, the
// orthographic clip camera and a Material of one flat colour. Numbers are
// written with std::to_string, which the player reads back exactly enough
// for colours and positions.
#pragma once
#include <string>

// <TAG type="TYPE" value="NUMBER"/>: an animated value (TAG "v" in lists,
// the field's name in a Material).
std::string test_value(const char* tag, const char* type, double number);
// <v type="TYPE" value="NUMBER"/>.
std::string test_v(const char* type, double number);

// A clip's nine camera children: orthographic over the unit square.
std::string test_ortho_camera();

// A Material of one flat colour, every field given: no culling, depth test,
// opaque blending, no fog, no lights; `extra` (a texture slot, say) goes
// last. One line, so that documents keep their line numbers.
std::string test_flat_material(const std::string& name, double red, double green, double blue,
                               const std::string& extra = "");
