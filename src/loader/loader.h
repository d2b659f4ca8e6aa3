// The loader layer: the package opened next to the player with both of its
// documents, and the document loader that walks a document into a Demo one
// element per step, dispatching each element to its subsystem's handler. The
// document's top (root, sections) and the dispatch are rows of data, which the
// author's tool walks as well.
#pragma once
#include <cstdint>
#include <cstdio>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "storage/xml_rules.h"

struct Demo;
struct RenderCaps;
struct XmlNode;

using LoadingProgress = int32_t;   // 0..100
constexpr LoadingProgress LOADING_DONE = 100;

// The root element: any name (editors are offered these), two attributes the
// player reads and does not use; its children are the sections, any names,
// whose children are the elements.
inline constexpr const char* DOCUMENT_ROOT_NAMES[] = {"Demo", "Loading"};
enum DocumentAttribute : uint32_t { DOCUMENT_ATTR_COMBINERS, DOCUMENT_ATTR_TITLE, DOCUMENT_ATTR_COUNT };
inline constexpr XmlValueRule DOCUMENT_ATTRIBUTES[DOCUMENT_ATTR_COUNT] = {
    {.name = "enable_texture_combiners", .need = XML_NEEDED, .kind = XML_VALUE_INT, .meaning = "read, not used"},
    {.name = "title", .need = XML_NEEDED, .kind = XML_VALUE_TEXT, .meaning = "read, not used"},
};
inline constexpr XmlElementRule DOCUMENT_RULES = {
    .name = nullptr, .label = "document", .attributes = DOCUMENT_ATTRIBUTES,
    .summary = "the root element: its children are sections, whose children are the elements"};
inline constexpr XmlElementRule SECTION_RULES = {
    .name = nullptr, .label = "section", .summary = "a section (any name): its children are loaded one per step"};

// The section names the sample and the docs use. The player reads sections
// of any name; an editor's schema checks that these hold the player's
// elements (`holds`: only that element's, for the timeline its tracks) and
// leaves other names open.
struct DocumentSectionName {
    const char* name;
    const XmlElementRule* holds;   // null: any element the loader dispatches
};

// Sections the walk looks for whenever it moves on to the next section (never
// at the first), in this order, and passes over; `read` takes what the
// section gives (null: nothing). `name` is its rules' name.
struct DocumentSectionRow {
    const char* name;
    const XmlElementRule* rules;
    void (*read)(Demo* demo, const XmlNode* section);
};
enum MusicSectionAttribute : uint32_t { MUSIC_ATTR_FILE, MUSIC_ATTR_OFFSET, MUSIC_ATTR_COUNT };
inline constexpr XmlValueRule MUSIC_SECTION_ATTRIBUTES[MUSIC_ATTR_COUNT] = {
    {.name = "file", .need = XML_OPTIONAL, .kind = XML_VALUE_TEXT, .size = MUSIC_NAME_BYTES,
     .meaning = "the Ogg Vorbis file, beside the package or in music/ there"},
    {.name = "offset", .need = XML_OPTIONAL, .kind = XML_VALUE_INT,
     .meaning = "milliseconds of demo time at which the music starts"},
};
inline constexpr XmlElementRule MUSIC_SECTION_RULES = {
    .name = "Music", .label = "Music", .attributes = MUSIC_SECTION_ATTRIBUTES,
    .summary = "the demo's music: a section of its own after another section"};
inline constexpr XmlValueRule LOADING_SCREEN_SECTION_ATTRIBUTES[] = {
    {.name = "file", .need = XML_OPTIONAL, .kind = XML_VALUE_TEXT, .meaning = "not read"},
};
inline constexpr XmlElementRule LOADING_SCREEN_SECTION_RULES = {
    .name = "LoadingScreen", .label = "LoadingScreen", .attributes = LOADING_SCREEN_SECTION_ATTRIBUTES,
    .summary = "a section that is skipped, after another section"};
constexpr uint32_t DOCUMENT_SECTION_COUNT = 2;
extern const DocumentSectionRow DOCUMENT_SECTIONS[DOCUMENT_SECTION_COUNT];

// The sections a move from `section` passes over (at most one of each row, in
// row order) and the section whose elements load next (null: the end).
struct SectionMove {
    const XmlNode* passed[DOCUMENT_SECTION_COUNT];   // by row; null: not there
    XmlNode* next;
};
SectionMove document_section_move(const XmlNode* section);

// The elements a section may hold, each with its handler. An element whose
// name matches no row is skipped; a numbered row ("Track") takes every name
// that begins with its own, and its handler reads the number (1..numbered).
// `name` is its rules' name; the rows of the elements that make records come
// first, in the order of their pools (XmlPool): row k fills pool k.
using ElementLoad = void (*)(Demo* demo, const XmlNode* element, FILE* package, bool use_shaders,
                             const RenderCaps* caps);
struct DocumentElementRow {
    const char* name;
    uint32_t numbered;
    const XmlElementRule* rules;
    ElementLoad load;
};
constexpr uint32_t DOCUMENT_ELEMENT_COUNT = 14;
extern const DocumentElementRow DOCUMENT_ELEMENTS[DOCUMENT_ELEMENT_COUNT];
// The row an element's name picks, or null.
const DocumentElementRow* document_element_row(const char* name);

inline constexpr DocumentSectionName DOCUMENT_SECTION_NAMES[] = {
    {"Variables", nullptr}, {"Lights", nullptr},    {"Images", nullptr},    {"Models", nullptr},
    {"Textures", nullptr},  {"Materials", nullptr}, {"Fonts", nullptr},     {"Genmeshes", nullptr},
    {"Scenes", nullptr},    {"Timeline", &TRACK_RULES},
};

struct DocumentLoader {
    XmlNode* root;           // parsed document tree (owned)
    int32_t element_total;
    int32_t elements_done;
    XmlNode* section;        // current section
    XmlNode* element;        // next element
    Demo* demo;              // owned
};

void demo_document_open(DocumentLoader* loader, FILE* package, const char* entry_name);
LoadingProgress demo_document_step(DocumentLoader* loader, FILE* package, bool use_shaders,
                                   const RenderCaps* caps);
void demo_document_finish(DocumentLoader* loader);

// The "Material" element: read into a new Material, then prepared for the
// renderer (pass plan or program). Nothing is created when the pool is full.
void material_element_load(Demo* demo, const XmlNode* element, bool use_shaders, const RenderCaps* caps);

struct PackageContents {
    DocumentLoader loading;
    DocumentLoader demo;
    FILE* file;
    uint8_t use_shaders;
};

struct DemoPackage {
    char* file_name;            // owned, null until a package file was found
    PackageContents* contents;  // owned, null until a package file was found
};

enum PackageOpenResult { PACKAGE_OPENED = 0, PACKAGE_NOT_FOUND = 1, PACKAGE_CANNOT_OPEN = 2 };

int package_open(DemoPackage* package, bool use_shaders);
// Opens the package at `path` (named on the command line) instead of looking
// for one: PACKAGE_OPENED, or PACKAGE_CANNOT_OPEN when it is missing, not a
// regular file or does not begin with the package header. file_name is the
// path as given.
int package_open_path(DemoPackage* package, const char* path, bool use_shaders);
// Opens both documents from a package already open as `stream` (a file or a
// package held in memory), under the name `name`; the package takes the
// stream and package_close closes it. The player itself uses package_open.
void package_open_stream(DemoPackage* package, FILE* stream, const char* name, bool use_shaders);
void package_close(DemoPackage* package, const RenderCaps* caps);
