// The studio inside `tavtool preview`'s window: its keys and mouse, the free
// camera put in a clip's place while the frame draws, the counters read after
// it, the screenshot, the texture browser's picture, the panels (timeline
// with the beat grid and markers, curves, statistics, browser caption and
// list) drawn with the overlay's font over the frame, and the edits of the
// document those gestures and keys make (clip drags, curve drags, the free
// camera written into a clip, undo and redo), written through the edit
// session. Everything is made once; a frame allocates nothing (an edit, a
// press turned into a drag and a reload do).
// Depends on SDL2 (events, keyboard), OpenGL (platform/gl.h),
// stb_image_write, the player's timeline, renderer counters
// (render/scene_draw), the edit engine (edit/), the document index and the
// studio's window-free parts (preview_camera, _curves, _edit, _marks,
// _panel, _shot, _stats, _textures, _timeline, _waveform), preview_state
// (Transport) and preview_overlay (font, 2D state).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/edit_session.h"
#include "index/document_index.h"
#include "preview/preview_camera.h"
#include "preview/preview_curves.h"
#include "preview/preview_edit.h"
#include "preview/preview_marks.h"
#include "preview/preview_panel.h"
#include "preview/preview_stats.h"
#include "preview/preview_textures.h"
#include "preview/preview_timeline.h"
#include "preview/preview_waveform.h"

struct Demo;
struct XmlNode;
struct Transport;
struct Overlay;
struct OverlayText;

constexpr uint32_t STUDIO_GLYPH_QUADS = 16384;   // characters drawn a frame at most
constexpr uint32_t STUDIO_LINE_SIZE = 160;
constexpr uint32_t STUDIO_LIST_LINES = 48;       // texture browser's list of load times

struct StudioGlyphVertex {
    float x, y, u, v;
    uint8_t rgba[4];
};

// What a load that succeeded hands the studio; the pointers stay valid until
// the next one.
struct StudioLoad {
    Demo* demo;
    const Demo* loading;              // null: no loading screen
    const XmlNode* root;              // the demo document's tree
    const char* text;                 // the text it was parsed from
    size_t text_size;
    const char* document_name;        // FILE of "FILE:LINE: Track N clip K"
    const std::string* music_path;    // empty: no music
    const std::string* music_note;    // why there is none
    int32_t music_offset_ms;
    const DocumentLoadTimes* times;   // [0] the loading screen's, [1] the demo's
};

struct Studio {
    std::unique_ptr<TimelineLayout> timeline;
    std::unique_ptr<PanelBuffers> panel;
    std::unique_ptr<StudioGlyphVertex[]> glyphs;
    Waveform wave;
    FrameStats stats{};
    BrowserTextureList textures;
    TimelineView view{};
    PanelGeometry geometry{};
    TimelinePointer pointer{};
    bool have_demo = false;
    bool show_timeline = false;
    bool show_stats = false;
    bool show_textures = false;
    bool show_help = false;
    bool show_curves = false;
    bool curves_dirty = true;              // a load or an edit since the curves were mapped
    CurvesPanel curves;
    CurveGesture curve_gesture;
    bool flying = false;                   // the free camera is on
    bool looking = false;                  // a button is held to look around
    bool shot_requested = false;
    FreeCamera camera{};
    FreeCameraInput input{};               // mouse and wheel since the last frame
    Clip* swapped = nullptr;               // the clip whose camera is the free one this frame
    Camera saved_camera{};
    int32_t selected_bar = -1;
    uint32_t selected_track = 0;           // 1..24, 0: none
    uint32_t selected_clip = 0;
    uint32_t texture_index = 0;
    uint64_t last_frame_counter = 0;
    float last_frame_seconds = 0;
    Demo* demo = nullptr;
    const XmlNode* root = nullptr;
    const char* text = nullptr;
    size_t text_size = 0;
    std::string document_name;
    int32_t music_offset_ms = 0;
    int32_t fitted_width = -1;             // the time area's width the view was fitted to
    int64_t fitted_end = -1;               // the demo's end it was fitted to
    TimelineView fitted_view{};              // the view as fitted: untouched by the author while equal
    EditSession edit;                      // the demo document's file, or why it cannot be edited
    EditGesture gesture;
    StudioMarks marks;                     // the beat grid and markers (.tavstudio)
    std::string folder;                    // the content folder ("" for a package: nothing is written)
    std::vector<int64_t> beats;            // the grid drawn last (grows with the view only)
    std::vector<uint8_t> shot_pixels;      // grows on F12 only
    char line[STUDIO_LINE_SIZE] = {};
};

void studio_create(Studio* studio);
// What the studio edits: the content folder's demo document, or for a
// package nothing (every edit is refused with a message naming the folder
// form). False with a message when the document cannot be read.
bool studio_edit_open(Studio* studio, const std::string& source, bool is_folder, std::string* error);
// Once a frame after the events: the drag's latest request made. True when
// the file was written (the preview reloads it).
bool studio_edit_frame(Studio* studio);
// A demo loaded: the panel, waveform (decoded again only when the music
// file changed), texture list and load times follow it.
void studio_load(Studio* studio, const StudioLoad* load);

// What an event did.
enum StudioEventResult : uint8_t {
    STUDIO_IGNORED = 0,   // not the studio's: the preview handles it
    STUDIO_TAKEN = 1,
    STUDIO_MOVED = 2,     // taken, and the time moved (the sound must follow)
    STUDIO_EDITED = 3,    // taken, and the document file was written: the preview reloads it
};
StudioEventResult studio_event(Studio* studio, const SDL_Event& event, Transport* transport, uint64_t now_ms,
                               int32_t window_width, int32_t window_height);

// Before the demo's frame: flies the free camera and puts it in the place of
// the clip it stands for.
void studio_frame_begin(Studio* studio, uint32_t time);
// Right after the demo's frame, before anything is drawn over it: the clip's
// camera back, the counters, a requested screenshot, and with the browser on
// its picture in place of the frame.
void studio_frame_after_demo(Studio* studio, uint32_t time, int32_t width, int32_t height);
// Lines for the overlay, wrapped at `columns`: the help (H) or a short
// state line.
void studio_overlay_lines(const Studio* studio, OverlayText* text, uint32_t columns);
// The panels over everything else.
void studio_draw(Studio* studio, const Overlay* overlay, const Transport* transport, int32_t width, int32_t height);
// After the swap: the frame's time goes into the statistics.
void studio_frame_end(Studio* studio);

// The studio's state as "name value" lines for the preview's snapshot hook
// (tests read them): panel geometry and view, bars and their marks, the
// waveform, the last panel's quads, the browser's texture, the free camera.
std::string studio_snapshot_text(const Studio* studio);

// Glyph quads of the overlay's font for every text run of `list`, at most
// STUDIO_GLYPH_QUADS (spaces take none); the number written. The drawing's
// CPU work besides building the list.
uint32_t studio_glyphs_build(const PanelDrawList* list, StudioGlyphVertex* out);

// The help's lines (also what docs/authoring.md lists).
uint32_t studio_help_count();
const char* studio_help_line(uint32_t i);
