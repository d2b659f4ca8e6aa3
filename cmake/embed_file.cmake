# Turns one file into a C++ source defining an EmbeddedFile with its bytes.
# Run at build time: cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DSYMBOL=NAME -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){20})" "\\1\n" bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
"// Generated from ${input_name} at build time; do not edit.
#include \"launcher/launcher_art.h\"

namespace {
const unsigned char bytes[${byte_count}] = {
${bytes}
};
}  // namespace

const EmbeddedFile ${SYMBOL} = {bytes, sizeof bytes};
")
