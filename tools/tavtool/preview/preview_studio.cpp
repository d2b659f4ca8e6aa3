// The studio's window side. The panels are the window-free draw list
// (preview/preview_panel) handed to GL as two client-array draws (coloured
// quads, then glyph quads of the overlay's font); the texture browser draws
// one texture over the demo's frame after that frame is finished, so that
// render targets show what this frame drew into them. Text outside the
// panel's own builders is formatted into one fixed line buffer and copied
// into the list.
#include "preview/preview_studio.h"

#include "platform/gl.h"
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "gen/texture.h"
#include "package/content_folder.h"
#include "preview/preview_shot.h"
#include "preview_overlay.h"
#include "preview_state.h"
#include "render/scene_draw.h"
#include "storage/pool.h"

namespace {

constexpr int32_t PANEL_PREFERRED_ROW = 14;    // row height the panel asks room for
constexpr int32_t PANEL_MAX_SHARE = 2;         // the panel takes at most 1 / this of the window's height
constexpr int32_t STATS_WIDTH = 360;
constexpr int32_t STATS_HEIGHT = 150;
constexpr int32_t TEXT_MARGIN = 6;
constexpr int32_t TEXT_LINE = 14;
constexpr int32_t LIST_COLUMNS = 44;           // characters of the browser's load-time list
constexpr uint32_t MAX_ERRORS_A_FRAME = 64;    // glGetError calls a frame at most
constexpr float MAX_STEP_SECONDS = 0.25f;      // a stalled frame does not throw the camera far
// Bytes per pixel of the screenshot, which is read and written without alpha.
constexpr int RGB = 3;
constexpr size_t CAMERA_XML_SIZE = 1024;
constexpr size_t CAPTION_COUNTER_SIZE = 32;    // "123/456 " before a texture's caption
constexpr const char* CAMERA_INDENT = "    ";

constexpr uint8_t WHITE[4] = {235, 238, 245, 255};
constexpr uint8_t DIM[4] = {150, 155, 165, 255};
constexpr uint8_t YELLOW[4] = {250, 220, 90, 255};
// Black at an alpha of 160, so the frame shows through behind the text.
constexpr uint8_t BACKDROP[4] = {0, 0, 0, 160};
constexpr uint8_t GRID[4] = {120, 160, 255, 110};
constexpr int32_t MIN_BEAT_PIXELS = 6;         // closer beats show only every bar's first
// Characters of a marker's name drawn on the ruler; longer names are cut.
constexpr size_t MARKER_NAME_SHOWN = 16;

// The lines H shows and studio_help_line returns, in this order.
constexpr const char* HELP[] = {
    "Space pause/play; Left/Right seek 1 s (Shift 10 s); Home/End; Page Up/Down clip starts",
    "[ and ] loop in/out, L loop on/off; R reload; O overlay; H this help; Escape quits",
    "Tab timeline: click or drag seeks, drag on the ruler sets the loop, wheel zooms,",
    "  double click on a clip prints FILE:LINE: Track N clip K",
    "  drag a clip to move it, its right edge to change its length, onto another row to",
    "  change its track (snaps to beats, playhead, clip edges; Shift: no snapping)",
    "Ctrl+Z undo; Ctrl+Shift+Z or Ctrl+Y redo (content folders; a package is read-only)",
    "M marker at the playhead; B first beat at the playhead, - and = tempo (Shift: by 10);",
    "  kept in the folder's .tavstudio; Page Up/Down stop at markers too",
    "C free camera: W/S A/D E/Q fly (Shift faster), drag to look, wheel field of view",
    "P prints the view as a clip's nine camera children; Enter writes it into the clip",
    "X textures: Up/Down steps through them",
    "V curves: the Variables the clip reads (Up/Down), drag a boundary, a constant's or a",
    "  line's end value or a spline point; the value under the playhead is shown",
    "F statistics; F12 screenshot (shot_NNNNNN.png in the current folder)",
};

double counter_ms(uint64_t counter) {
    // Performance counter ticks as milliseconds; the frame history and the stats panel's `now`
    // both use this clock, so their times compare.
    return double(counter) * double(MS_PER_SECOND) / double(SDL_GetPerformanceFrequency());
}

void line_text(PanelDrawList* list, int32_t x, int32_t y, const uint8_t rgba[4], const char* text) {
    // The length comes from strlen, and panel_add_text copies the characters, so s->line can be
    // rewritten right after.
    panel_add_text(list, x, y, rgba, text, uint32_t(std::strlen(text)));
}

// A dark box behind text.
void backdrop(PanelDrawList* list, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    panel_add_box(list, x0, y0, x1, y1, BACKDROP);
}

// The beat grid over the ruler and the waveform, and the markers with their
// names on the ruler.
void draw_marks(Studio* s) {
    PanelDrawList* list = &s->panel->list;
    const PanelGeometry& g = s->geometry;
    // The times under the first and last pixel of the time area bound both the beats asked for and
    // the markers drawn.
    const int64_t from = view_time_at_x(&s->view, g.time_left);
    const int64_t to = view_time_at_x(&s->view, g.time_left + g.time_width - 1);
    // MIN_BEAT_PIXELS turned into time at the view's scale, handed to studio_beats as the smallest
    // gap between beats.
    const int64_t min_gap = MIN_BEAT_PIXELS * s->view.scale / VIEW_SUBUNITS;
    studio_beats(s->marks.tempo, from, to, min_gap, &s->beats);
    for (int64_t beat : s->beats) {
        const int32_t x = view_x_of_time(&s->view, beat);
        // A one pixel line from the ruler's top down to the rows' top, so it crosses the ruler and
        // the waveform but not the rows.
        panel_add_box(list, x, g.ruler_top, x + 1, g.rows_top, GRID);
    }
    for (const StudioMarker& m : s->marks.markers) {
        // Markers outside the view are skipped; the beats arrive already limited to from .. to.
        if (m.time < from || m.time > to) continue;
        const int32_t x = view_x_of_time(&s->view, m.time);
        panel_add_box(list, x, g.ruler_top, x + 2, g.rows_top, YELLOW);
        // The name starts 3 pixels right of the marker's 2 pixel line and is cut to
        // MARKER_NAME_SHOWN characters.
        panel_add_text(list, x + 3, g.ruler_top + 1, YELLOW, m.name.c_str(),
                       uint32_t(std::min<size_t>(m.name.size(), MARKER_NAME_SHOWN)));
    }
}

int32_t panel_height(const Studio* s, int32_t window_height) {
    // At least one row, so a timeline without rows still asks for room for one.
    const int32_t rows = int32_t(std::max<uint32_t>(s->timeline->row_count, 1));
    const int32_t fixed = PANEL_RULER_HEIGHT + PANEL_WAVE_HEIGHT;
    const int32_t wanted = fixed + rows * PANEL_PREFERRED_ROW + 2;
    // The wanted height is capped at 1 / PANEL_MAX_SHARE of the window, but never below the ruler,
    // the waveform and one smallest row, even in a small window.
    return std::max(std::min(wanted, window_height / PANEL_MAX_SHARE), fixed + PANEL_MIN_ROW_HEIGHT);
}

// The panel at the window's bottom; the view fitted to the whole demo on the
// first load, whenever the time area changes width, and when a reload changes
// the demo's length while the view still shows the whole of it (a zoom the
// author chose stays).
void fit_panel(Studio* s, int32_t width, int32_t height) {
    const int32_t h = panel_height(s, height);
    // The panel takes the bottom h pixels: it starts at height - h.
    panel_geometry_fit(&s->geometry, 0, height - h, width, h, s->timeline->row_count);
    // The view equals the last fitted one when the author has not zoomed or scrolled since.
    const bool untouched = s->view.origin == s->fitted_view.origin && s->view.scale == s->fitted_view.scale;
    // studio_load sets fitted_width to -1 on the first load, which no real width matches, so the
    // first call always fits; an end of 0 is fitted as 1.
    if (s->geometry.time_width != s->fitted_width || (untouched && s->timeline->end != s->fitted_end)) {
        view_fit(&s->view, s->geometry.time_left, s->geometry.time_width, 0, std::max<int64_t>(s->timeline->end, 1));
        s->fitted_width = s->geometry.time_width;
        s->fitted_end = s->timeline->end;
        // Kept so that the untouched test above can see whether the author has changed the view
        // since.
        s->fitted_view = s->view;
    }
}

// The clip the free camera stands for at `time`, or null.
Clip* free_camera_clip(const Studio* s, uint32_t time, uint32_t* value_time) {
    uint32_t track = 0, clip = 0;
    // free_camera_pick chooses the track and clip, preferring the selected one; no demo or no clip
    // gives null.
    if (!s->demo || !free_camera_pick(s->demo, time, s->selected_track, s->selected_clip, &track, &clip, value_time))
        return nullptr;
    return small_pool_get<Clip>(s->demo->timeline->tracks[track].clips, clip);
}

// The free camera where the current clip's camera is now.
void camera_from_clip(const Studio* s, uint32_t time, float aspect, FreeCamera* camera) {
    float values[CAMERA_VALUE_COUNT] = {};
    // Without a clip the camera starts from zeroed values and an orthographic projection.
    uint8_t mode = PROJECTION_ORTHOGRAPHIC;   // no clip: the defaults
    uint32_t value_time = 0;
    if (const Clip* clip = free_camera_clip(s, time, &value_time)) {
        camera_evaluate(&clip->camera, s->demo->variables, value_time, values);
        mode = clip->camera.projection_mode;
    }
    free_camera_start(camera, values, mode, aspect);
}

void print_camera(const Studio* s, uint32_t time, float aspect) {
    FreeCamera camera = s->camera;
    // A copy: when not flying the clip's camera at this time is printed, and s->camera stays as it
    // was.
    if (!s->flying) camera_from_clip(s, time, aspect, &camera);
    char xml[CAMERA_XML_SIZE];
    // A length of 0 from free_camera_xml prints nothing.
    if (free_camera_xml(&camera, CAMERA_INDENT, xml, sizeof xml) == 0) return;
    std::fputs(xml, stdout);
    std::fflush(stdout);
}

void print_clip_location(Studio* s, const TimelineAction& a) {
    uint32_t line = 0;
    if (!s->text || !clip_document_line(s->text, s->text_size, s->root, a.track, a.clip, &line)) line = 0;
    clip_location_format(s->line, sizeof s->line, s->document_name.c_str(), line, a.track, a.clip);
    std::printf("%s\n", s->line);
    std::fflush(stdout);
}

StudioEventResult apply(Studio* s, const TimelineAction& a, Transport* t, uint64_t now_ms) {
    switch (a.kind) {
        case ACTION_SEEK: transport_seek(t, a.time, now_ms); return STUDIO_MOVED;
        case ACTION_LOOP:
            // Only a loop with a non-negative in point before its out point is taken, and its out
            // point is capped at the demo's end; a rejected one is still TAKEN.
            if (a.loop_out > a.loop_in && a.loop_in >= 0) {
                t->loop_in = uint32_t(a.loop_in);
                t->loop_out = uint32_t(std::min<int64_t>(a.loop_out, t->end));
                t->looping = true;
            }
            return STUDIO_TAKEN;
        case ACTION_SELECT_CLIP:
            // The track and clip are kept beside the bar number so studio_load can find the bar
            // again after a reload renumbers them.
            s->selected_bar = a.bar;
            s->selected_track = a.track;
            s->selected_clip = a.clip;
            // Prints FILE:LINE for the clip, then seeks to the time the action carries.
            print_clip_location(s, a);
            transport_seek(t, a.time, now_ms);
            return STUDIO_MOVED;
        default: return STUDIO_TAKEN;
    }
}

bool in_panel(const Studio* s, int32_t x, int32_t y) {
    // `row` is only an output the test does not use; any region but REGION_OUTSIDE counts as
    // inside.
    int32_t row = -1;
    return s->show_timeline && s->have_demo && panel_region_at(&s->geometry, x, y, &row) != REGION_OUTSIDE;
}

// The free camera's view written into the clip it stands for.
StudioEventResult write_camera(Studio* s, uint32_t time) {
    uint32_t track = 0, clip = 0, value_time = 0;
    // The same choice as free_camera_clip, so the clip written is the one the free camera stood
    // for.
    if (!s->demo || !free_camera_pick(s->demo, time, s->selected_track, s->selected_clip, &track, &clip, &value_time)) {
        s->edit.message = "no clip shows now: the camera has nowhere to go";
        return STUDIO_TAKEN;
    }
    EditRequest r;
    r.kind = EDIT_CAMERA;
    r.track = track;
    r.clip = clip;
    char number[32];
    for (uint32_t k = 0; k < CAMERA_VALUE_COUNT; ++k) {
        // Each camera value is turned into text for the request, which holds the new values as
        // strings.
        float_text(s->camera.values[k], number, sizeof number);
        r.values[k] = number;
    }
    const uint32_t writes = s->edit.writes;
    edit_session_apply(&s->edit, r, false);
    // edit_session_apply raises the writes counter when the edit reached the file; an unchanged
    // counter reports TAKEN, with the session's message saying why.
    return s->edit.writes != writes ? STUDIO_EDITED : STUDIO_TAKEN;
}

// The document the curves are read from: the file the edits go to, or the
// package's text.
std::string curves_text(const Studio* s) {
    // An open session's text includes the edits already written; otherwise the package's text, or
    // empty when there is none.
    if (s->edit.open) return s->edit.file.text;
    return s->text ? std::string(s->text, s->text_size) : std::string();
}

// The curves panel's place: above the timeline when it shows, else at the bottom.
void curves_place(Studio* s, int32_t width, int32_t height) {
    // The curves sit above the timeline when it shows, else against the window's bottom.
    const int32_t bottom = s->show_timeline && s->have_demo ? s->geometry.y : height;
    // A third of the window's height, capped at CURVES_MAX_HEIGHT.
    const int32_t h = std::min(CURVES_MAX_HEIGHT, height / 3);
    // The panel's graph scratch is shared with the statistics panel, which fills it later in the
    // same frame.
    curves_fit(&s->curves, s->demo, 0, bottom - h, width, h, s->curve_gesture.kind != CURVE_GRIP_NONE,
               s->panel->graph, PANEL_MAX_COLUMNS);
}

// The clip the curves follow (the selected one when it shows, else the one
// the free camera would take) and its Variables, mapped again after a load
// or an edit, or when the clip changes; never while a curve is dragged (the
// drag's places are those of the text it started from).
void curves_refresh(Studio* s, uint32_t time, bool force) {
    // Nothing is remapped while a curve is dragged or without a demo.
    if (s->curve_gesture.kind != CURVE_GRIP_NONE || !s->demo) return;
    uint32_t track = 0, clip = 0, value_time = 0;
    // A clip of 0 stands for none.
    if (!free_camera_pick(s->demo, time, s->selected_track, s->selected_clip, &track, &clip, &value_time)) clip = 0;
    // Without force or dirt, the mapping is kept while the same clip, or the same absence of one,
    // is picked.
    if (!force && !s->curves_dirty && s->curves.have_clip == (clip != 0) &&
        (clip == 0 || (s->curves.track == track && s->curves.clip == clip)))
        return;
    const std::string text = curves_text(s);
    // The text is indexed and mapped anew, so places found in it match the current text.
    curves_pick_clip(&s->curves, text, document_index(text), edit_map(text), track, clip);
    s->curves_dirty = false;
}

enum MarksChange : uint8_t { MARKS_MARKER, MARKS_FIRST_BEAT, MARKS_SLOWER, MARKS_FASTER, MARKS_SLOWER_10, MARKS_FASTER_10 };

// A marker or the beat grid changed and the studio file written.
StudioEventResult marks_key(Studio* s, MarksChange change, uint32_t time) {
    // An empty folder means a package was loaded; the session's read-only message says why nothing
    // changes.
    if (s->folder.empty()) {
        s->edit.message = s->edit.read_only;
        return STUDIO_TAKEN;
    }
    StudioMarks* m = &s->marks;
    constexpr double DEFAULT_BPM = 120;
    char said[STUDIO_LINE_SIZE];
    switch (change) {
        case MARKS_MARKER:
            studio_marks_add(m, time);
            std::snprintf(said, sizeof said, "marker at %u.%02u s", time / 100, time % 100);
            break;
        case MARKS_FIRST_BEAT:
            // A tempo of 0 or less falls back to 120 beats a minute before the first beat is set.
            if (m->tempo.bpm <= 0) m->tempo.bpm = DEFAULT_BPM;
            m->tempo.first_beat = time;
            std::snprintf(said, sizeof said, "first beat at %u.%02u s, %g beats a minute", time / 100, time % 100,
                          m->tempo.bpm);
            break;
        default: {
            if (m->tempo.bpm <= 0) m->tempo.bpm = DEFAULT_BPM;
            // Shift steps by 10, otherwise by 1; e.g. 120 with Shift and - gives 110, kept between
            // STUDIO_MIN_BPM and STUDIO_MAX_BPM.
            const double step = change == MARKS_SLOWER_10 || change == MARKS_FASTER_10 ? 10 : 1;
            const double sign = change == MARKS_SLOWER || change == MARKS_SLOWER_10 ? -1 : 1;
            m->tempo.bpm = std::clamp(m->tempo.bpm + sign * step, STUDIO_MIN_BPM, STUDIO_MAX_BPM);
            std::snprintf(said, sizeof said, "%g beats a minute", m->tempo.bpm);
            break;
        }
    }
    std::string error;
    // The marks keep the change in memory whether or not the file was written; the message reports
    // the file or the error.
    s->edit.message = studio_marks_save(s->folder, *m, &error) ? std::string(said) + " (in " + STUDIO_FILE_NAME + ")"
                                                               : "not written: " + error;
    return STUDIO_TAKEN;
}

StudioEventResult undo_redo(Studio* s, bool undo) {
    if (s->gesture.kind != GESTURE_NONE) return STUDIO_TAKEN;   // not in the middle of a drag
    return (undo ? edit_session_undo(&s->edit) : edit_session_redo(&s->edit)) ? STUDIO_EDITED : STUDIO_TAKEN;
}

StudioEventResult key_event(Studio* s, const SDL_KeyboardEvent& key, Transport* t, float aspect) {
    const size_t count = s->textures.textures.size();
    // Ctrl+Z undoes and Ctrl+Shift+Z redoes; Ctrl+Y redoes too; both are tested before the key
    // switch.
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    if (ctrl && key.keysym.sym == SDLK_z) return undo_redo(s, !shift);
    if (ctrl && key.keysym.sym == SDLK_y) return undo_redo(s, false);
    switch (key.keysym.sym) {
        case SDLK_m: return marks_key(s, MARKS_MARKER, t->time);
        case SDLK_b: return marks_key(s, MARKS_FIRST_BEAT, t->time);
        case SDLK_MINUS: return marks_key(s, shift ? MARKS_SLOWER_10 : MARKS_SLOWER, t->time);
        case SDLK_EQUALS:
        // = and + both speed up; Shift picks steps of 10.
        case SDLK_PLUS: return marks_key(s, shift ? MARKS_FASTER_10 : MARKS_FASTER, t->time);
        case SDLK_RETURN:
        // Enter only writes the camera while flying; otherwise it is left to the caller.
        case SDLK_KP_ENTER: return s->flying ? write_camera(s, t->time) : STUDIO_IGNORED;
        case SDLK_TAB: s->show_timeline = !s->show_timeline; return STUDIO_TAKEN;
        case SDLK_f: s->show_stats = !s->show_stats; return STUDIO_TAKEN;
        case SDLK_x: s->show_textures = !s->show_textures; return STUDIO_TAKEN;
        case SDLK_h: s->show_help = !s->show_help; return STUDIO_TAKEN;
        case SDLK_F12: s->shot_requested = true; return STUDIO_TAKEN;
        case SDLK_p: print_camera(s, t->time, aspect); return STUDIO_TAKEN;
        case SDLK_c:
            // Starting to fly takes the clip's camera so the view does not jump; either way held
            // input and looking are reset.
            if (!s->flying) camera_from_clip(s, t->time, aspect, &s->camera);
            s->flying = !s->flying;
            s->input = FreeCameraInput{};
            s->looking = false;
            return STUDIO_TAKEN;
        case SDLK_v:
            s->show_curves = !s->show_curves;
            // Marked dirty so the next refresh maps the clip again.
            s->curves_dirty = true;
            return STUDIO_TAKEN;
        case SDLK_UP:
        case SDLK_DOWN:
            // Up and Down step through the curves' Variables unless the texture browser is open,
            // which then takes them.
            if (s->show_curves && !s->show_textures) {
                curves_refresh(s, t->time, true);
                curves_step(&s->curves, curves_text(s), document_index(curves_text(s)),
                            key.keysym.sym == SDLK_DOWN ? 1 : -1);
                return STUDIO_TAKEN;
            }
            if (!s->show_textures || count == 0) return STUDIO_IGNORED;
            // Adding count - 1 steps back and wraps: index 0 of 5 textures gives (0 + 4) % 5 = 4.
            s->texture_index = uint32_t((s->texture_index + (key.keysym.sym == SDLK_DOWN ? 1 : count - 1)) % count);
            return STUDIO_TAKEN;
        case SDLK_w: case SDLK_a: case SDLK_s: case SDLK_d: case SDLK_q: case SDLK_e:
            // Taken while flying so they act nowhere else; studio_frame_begin reads them as held
            // keys.
            return s->flying ? STUDIO_TAKEN : STUDIO_IGNORED;   // read as held keys each frame
        default: return STUDIO_IGNORED;
    }
}

// A texture's quad corners: s, t of the top left, top right, bottom right,
// bottom left. Pictures drawn by GL (render targets) have their first row
// at the bottom; image files and generated textures at the top.
void corner_coords(bool drawn, float st[4][2]) {
    // For a drawn picture the top corners take t = 1, so its bottom-first rows show upright.
    const float top = drawn ? 1.0f : 0.0f, bottom = 1.0f - top;
    const float c[4][2] = {{0, top}, {1, top}, {1, bottom}, {0, bottom}};
    std::memcpy(st, c, sizeof c);
}

// The direction that samples a cube face at face coordinates (sc, tc) in -1..1.
void cube_direction(uint8_t face, float sc, float tc, float out[3]) {
    // One direction per face from the face coordinates; a face number out of range uses face 0.
    const float d[CUBEMAP_FACE_COUNT][3] = {{1, -tc, -sc}, {-1, -tc, sc}, {sc, 1, tc},
                                            {sc, -1, -tc}, {sc, -tc, 1}, {-sc, -tc, -1}};
    std::memcpy(out, d[face < CUBEMAP_FACE_COUNT ? face : 0], sizeof d[0]);
}

void draw_texture(const BrowserTexture* texture, int32_t width, int32_t height) {
    TextureViewRect rects[TEXTURE_VIEW_MAX_RECTS];
    const uint32_t n = texture_view_layout(texture, 0, 0, width, height, rects);
    // A texture with no layout rectangles, or with texture name 0, draws nothing.
    if (n == 0 || texture->texture == 0) return;
    const GLenum target = texture->cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const bool drawn = texture->kind == BROWSER_TEXTURE_RENDER_TARGET || texture->kind == BROWSER_TEXTURE_CUBE_TARGET;
    glActiveTexture(GL_TEXTURE0);
    glEnable(target);
    glBindTexture(target, texture->texture);
    // Texels as they are, not smoothed, when shown larger (the filter is put back).
    GLint magnify = GL_LINEAR;
    // The current filter is read so it can be put back after the draw.
    glGetTexParameteriv(target, GL_TEXTURE_MAG_FILTER, &magnify);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // REPLACE ignores the vertex colour, and with blending off the texels' alpha does not mix with
    // the frame.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    float st[4][2];
    corner_coords(drawn, st);
    glBegin(GL_QUADS);
    for (uint32_t r = 0; r < n; ++r) {
        const TextureViewRect& q = rects[r];
        const float xs[4] = {float(q.x), float(q.x + q.width), float(q.x + q.width), float(q.x)};
        const float ys[4] = {float(q.y), float(q.y), float(q.y + q.height), float(q.y + q.height)};
        for (int c = 0; c < 4; ++c) {
            if (texture->cube) {
                float d[3];
                // The corner's s, t in 0..1 become face coordinates in -1..1, so the drawn flip of
                // corner_coords applies to cube faces too.
                cube_direction(q.face, st[c][0] * 2 - 1, st[c][1] * 2 - 1, d);
                glTexCoord3f(d[0], d[1], d[2]);
            } else {
                glTexCoord2f(st[c][0], st[c][1]);
            }
            glVertex2f(xs[c], ys[c]);
        }
    }
    glEnd();
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magnify);
    glDisable(target);
}

void write_shot(Studio* s, uint32_t time, int32_t width, int32_t height) {
    // Rows have no padding: the pack alignment of 1 set below makes each row exactly width * 3
    // bytes.
    const size_t stride = size_t(width) * RGB;
    s->shot_pixels.resize(stride * size_t(height));
    // With a pixel pack buffer bound, glReadPixels would write into it; unbinding makes it write
    // into shot_pixels.
    if (GLEW_ARB_pixel_buffer_object) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the back buffer as it is when called, before the studio's own drawing for the frame.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, s->shot_pixels.data());
    // GL returns the bottom row first; PNG stores the top row first.
    image_rows_flip(s->shot_pixels.data(), stride, uint32_t(height));
    char name[STUDIO_LINE_SIZE];
    shot_file_name(time, name, sizeof name);
    // The row stride goes to the writer as well, matching the packed rows read above.
    if (stbi_write_png(name, width, height, RGB, s->shot_pixels.data(), int(stride)))
        std::printf("screenshot %s (%d x %d)\n", name, width, height);
    else
        std::fprintf(stderr, "tavtool preview: cannot write the screenshot %s\n", name);
    std::fflush(stdout);
}

// The browser's caption at the bottom (above the timeline) and the list of
// every texture's load time at the right.
void build_browser_text(Studio* s, int32_t width, int32_t height) {
    PanelDrawList* list = &s->panel->list;
    const size_t count = s->textures.textures.size();
    // The caption sits above the timeline when it shows, else at the window's bottom.
    const int32_t bottom = (s->show_timeline && s->have_demo) ? s->geometry.y : height;
    if (count == 0) {
        backdrop(list, 0, bottom - TEXT_LINE - TEXT_MARGIN, width, bottom);
        line_text(list, TEXT_MARGIN, bottom - TEXT_LINE, WHITE, "textures: the demo has none");
        return;
    }
    // The index is clamped so a stale one still names a texture.
    const BrowserTexture* t = &s->textures.textures[std::min<size_t>(s->texture_index, count - 1)];
    // The caption leaves CAPTION_COUNTER_SIZE characters of s->line for the "N/M " counter before
    // it.
    char caption[STUDIO_LINE_SIZE - CAPTION_COUNTER_SIZE];
    texture_caption(t, caption, sizeof caption);
    std::snprintf(s->line, sizeof s->line, "%u/%zu %s", s->texture_index + 1, count, caption);
    backdrop(list, 0, bottom - 2 * TEXT_LINE - TEXT_MARGIN, width, bottom);
    line_text(list, TEXT_MARGIN, bottom - 2 * TEXT_LINE, WHITE, s->line);
    line_text(list, TEXT_MARGIN, bottom - TEXT_LINE, DIM, "Up/Down: other textures; X closes");

    // The list starts LIST_COLUMNS characters left of the right edge, but not left of 0.
    const int32_t left = std::max(width - LIST_COLUMNS * OVERLAY_ADVANCE - TEXT_MARGIN, 0);
    // Below the statistics panel when it shows.
    const int32_t top = s->show_stats ? STATS_HEIGHT + TEXT_MARGIN : TEXT_MARGIN;
    // Lines between the list's top and the caption, less 2 for the heading and the closing line:
    // bottom 600 and top 6 give (600 - 28 - 6 - 6) / 14 - 2 = 38.
    const uint32_t room = uint32_t(std::max((bottom - 2 * TEXT_LINE - TEXT_MARGIN - top) / TEXT_LINE - 2, 0));
    // At most as many lines as textures, as fit and as STUDIO_LIST_LINES.
    const uint32_t shown = uint32_t(std::min<size_t>({count, room, STUDIO_LIST_LINES}));
    // The current texture stays in the list's window.
    const uint32_t first = s->texture_index >= shown ? s->texture_index + 1 - shown : 0;
    backdrop(list, left - TEXT_MARGIN, top - TEXT_MARGIN / 2, width, top + int32_t(shown + 2) * TEXT_LINE);
    line_text(list, left, top, DIM, "load times");
    for (uint32_t i = 0; i < shown; ++i) {
        const BrowserTexture& e = s->textures.textures[first + i];
        // A negative load time means there is none to show, and the line leaves it out.
        if (e.load_ms >= 0)
            std::snprintf(s->line, sizeof s->line, "%-9.9s %3u %-20.20s %7.2f ms", texture_element_name(e.kind),
                          e.index, e.name, e.load_ms);
        else
            std::snprintf(s->line, sizeof s->line, "%-9.9s %3u %-20.20s", texture_element_name(e.kind), e.index,
                          e.name);
        line_text(list, left, top + int32_t(i + 1) * TEXT_LINE, first + i == s->texture_index ? YELLOW : WHITE,
                  s->line);
    }
    // The procedural graph's time goes on the line after the listed textures.
    std::snprintf(s->line, sizeof s->line, "procedural graph %.2f ms", s->textures.procedural_graph_ms);
    line_text(list, left, top + int32_t(shown + 1) * TEXT_LINE, DIM, s->line);
}

}  // namespace

// One textured quad per character that is not a space, up to STUDIO_GLYPH_QUADS; a space draws
// nothing but still takes its place, since x comes from the index in the run.
uint32_t studio_glyphs_build(const PanelDrawList* list, StudioGlyphVertex* out) {
    uint32_t n = 0;
    for (uint32_t r = 0; r < list->text_count; ++r) {
        const PanelText& run = list->texts[r];
        // Once the glyph buffer is full, this run's remaining characters and every later run are
        // left out.
        for (uint32_t i = 0; i < run.length && n < STUDIO_GLYPH_QUADS; ++i) {
            if (run.text[i] == ' ') continue;
            float u0 = 0, u1 = 0, v1 = 0;
            overlay_glyph_uv(run.text[i], &u0, &u1, &v1);
            const float x0 = run.x + float(i * OVERLAY_ADVANCE), y0 = run.y;
            const float x1 = x0 + float(OVERLAY_GLYPH_WIDTH), y1 = y0 + float(OVERLAY_GLYPH_HEIGHT);
            StudioGlyphVertex* v = out + n * PANEL_VERTICES_PER_QUAD;
            const uint8_t* c = run.rgba;
            // The texture's v runs from 0 at the glyph's top to v1 at its bottom.
            v[0] = {x0, y0, u0, 0, {c[0], c[1], c[2], c[3]}};
            v[1] = {x1, y0, u1, 0, {c[0], c[1], c[2], c[3]}};
            v[2] = {x1, y1, u1, v1, {c[0], c[1], c[2], c[3]}};
            v[3] = {x0, y1, u0, v1, {c[0], c[1], c[2], c[3]}};
            ++n;
        }
    }
    return n;
}

namespace {

void draw_list(Studio* s, const Overlay* overlay, int32_t width, int32_t height) {
    const PanelDrawList* list = &s->panel->list;
    // An empty list draws nothing and leaves GL untouched.
    if (list->quad_count == 0 && list->text_count == 0) return;
    // The glyph vertices are built into the studio's buffer before any GL state is touched.
    const uint32_t glyphs = studio_glyphs_build(list, s->glyphs.get());
    const OverlayGlState saved = overlay_gl_begin(uint32_t(width), uint32_t(height));
    // The client array state is pushed so the arrays enabled here are undone after the draws.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // With an array buffer bound the pointers below would be read as offsets into it; unbinding
    // makes them addresses in client memory.
    if (GLEW_VERSION_1_5) glBindBuffer(GL_ARRAY_BUFFER, 0);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // Position and colour are interleaved in PanelVertex, so both pointers use its size as the
    // stride.
    glVertexPointer(2, GL_FLOAT, sizeof(PanelVertex), &list->vertices[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PanelVertex), list->vertices[0].rgba);
    // Coloured quads are drawn first so the text lies on top of them.
    glDrawArrays(GL_QUADS, 0, GLsizei(list->quad_count * PANEL_VERTICES_PER_QUAD));
    // Without glyphs, or without the overlay's font texture, no text is drawn.
    if (glyphs > 0 && overlay->texture) {
        const StudioGlyphVertex* g = s->glyphs.get();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, overlay->texture);
        // MODULATE multiplies the glyph texture by the run's colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, sizeof(StudioGlyphVertex), &g->x);
        glTexCoordPointer(2, GL_FLOAT, sizeof(StudioGlyphVertex), &g->u);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(StudioGlyphVertex), g->rgba);
        glDrawArrays(GL_QUADS, 0, GLsizei(glyphs * PANEL_VERTICES_PER_QUAD));
    }
    glPopClientAttrib();
    overlay_gl_end(&saved);
}

}  // namespace

void studio_create(Studio* studio) {
    // The layout, the draw list with its scratch and the glyph buffer are allocated here, once.
    studio->timeline = std::make_unique<TimelineLayout>();
    studio->panel = std::make_unique<PanelBuffers>();
    studio->glyphs = std::make_unique<StudioGlyphVertex[]>(STUDIO_GLYPH_QUADS * PANEL_VERTICES_PER_QUAD);
    frame_history_clear(&studio->stats.history);
}

void studio_load(Studio* s, const StudioLoad* load) {
    s->demo = load->demo;
    s->root = load->root;
    s->text = load->text;
    s->text_size = load->text_size;
    s->document_name = load->document_name;
    s->music_offset_ms = load->music_offset_ms;
    // No music path clears the waveform with the note; a path already loaded is not read again.
    if (load->music_path->empty()) waveform_clear(&s->wave, *load->music_note);
    else if (!waveform_is_current(&s->wave, *load->music_path)) waveform_load(&s->wave, *load->music_path);
    // The timeline is laid out with where the music ends, with the music offset applied.
    timeline_layout_build(s->timeline.get(), load->demo, load->loading,
                          waveform_end_time(&s->wave, load->music_offset_ms));
    // times[1] is the demo document's load times, as in NAMES below.
    texture_list_build(&s->textures, load->demo, &load->times[1]);
    // A texture index past the new list goes back to the first texture.
    if (s->texture_index >= s->textures.textures.size()) s->texture_index = 0;
    // Bars are numbered anew; the selected clip stays chosen by its track and position.
    s->selected_bar = -1;
    // A bar matches when its track plus 1 equals selected_track and its clip equals selected_clip.
    for (uint32_t b = 0; b < s->timeline->bar_count; ++b)
        if (s->timeline->bars[b].track + 1u == s->selected_track && s->timeline->bars[b].clip == s->selected_clip)
            s->selected_bar = int32_t(b);
    constexpr const char* NAMES[LOAD_DOCUMENTS] = {CONTENT_LOADING_SOURCE, CONTENT_DEMO_SOURCE};
    s->stats.document_count = LOAD_DOCUMENTS;
    for (uint32_t d = 0; d < LOAD_DOCUMENTS; ++d) {
        std::snprintf(s->stats.documents[d].name, sizeof s->stats.documents[d].name, "%s", NAMES[d]);
        // A document's load time is its stepping time plus its finishing time.
        s->stats.documents[d].ms = load->times[d].steps_ms + load->times[d].finish_ms;
    }
    // A width of -1 matches no panel, so fit_panel fits the view on the first load.
    if (!s->have_demo) s->fitted_width = -1;
    s->have_demo = true;
    s->curves_dirty = true;
    // The studio file as the author may have edited it (R, or any reload).
    if (!s->folder.empty()) {
        std::string error;
        StudioMarks marks;
        // A studio file that fails to load leaves the previous marks in place and shows the error.
        if (studio_marks_load(s->folder, &marks, &error)) s->marks = std::move(marks);
        else s->edit.message = error;
    }
    // A folder whose demo.xml could not be read at the start is tried again.
    if (!s->folder.empty() && !s->edit.open && s->edit.read_only.empty()) {
        std::string error;
        edit_session_open(&s->edit, (std::filesystem::path(s->folder) / CONTENT_DEMO_SOURCE).string(), &error);
    }
}

StudioEventResult studio_event(Studio* s, const SDL_Event& event, Transport* t, uint64_t now_ms,
                               int32_t window_width, int32_t window_height) {
    // The height is taken as at least 1 so the aspect is never a division by zero.
    const float aspect = float(window_width) / float(std::max(window_height, 1));
    // Fitted on each event so hit tests use the window's current size.
    fit_panel(s, window_width, window_height);
    if (s->show_curves && s->have_demo) {
        curves_refresh(s, t->time, false);
        curves_place(s, window_width, window_height);
    }
    switch (event.type) {
        case SDL_KEYDOWN: return key_event(s, event.key, t, aspect);
        case SDL_MOUSEBUTTONDOWN: {
            const SDL_MouseButtonEvent& b = event.button;
            // A left press inside the curves panel goes to the curves before anything else.
            if (b.button == SDL_BUTTON_LEFT && s->show_curves && s->have_demo && curves_inside(&s->curves, b.x, b.y)) {
                curves_press(&s->curves, &s->curve_gesture, b.x, b.y);
                return STUDIO_TAKEN;
            }
            // Clips are dragged where there is a document to edit (or to say why not).
            const bool editing = s->edit.open || !s->edit.read_only.empty();
            // Only single clicks start a clip drag; a press that is not on a clip, and any double
            // click, falls through to the timeline pointer.
            if (b.button == SDL_BUTTON_LEFT && b.clicks == 1 && editing && in_panel(s, b.x, b.y) &&
                edit_gesture_press(&s->gesture, s->timeline.get(), &s->geometry, &s->view, s->marks.tempo, t->time,
                                   b.x, b.y))
                return STUDIO_TAKEN;
            if (b.button == SDL_BUTTON_LEFT && in_panel(s, b.x, b.y))
                return apply(s,
                             timeline_pointer_press(&s->pointer, s->timeline.get(), &s->geometry, &s->view, b.x, b.y,
                                                    b.clicks),
                             t, now_ms);
            // While flying, a left or right press outside the panel starts looking around with the
            // mouse.
            if (s->flying && (b.button == SDL_BUTTON_LEFT || b.button == SDL_BUTTON_RIGHT)) {
                s->looking = true;
                return STUDIO_TAKEN;
            }
            return STUDIO_IGNORED;
        }
        case SDL_MOUSEMOTION:
            // Motion goes first to a curve drag, then a clip drag, then a timeline drag, then
            // looking.
            if (s->curve_gesture.kind != CURVE_GRIP_NONE) {
                curves_motion(&s->curves, &s->curve_gesture, event.motion.x, event.motion.y);
                // A message from the curve drag, such as why it stopped, is shown to the author.
                if (!s->curve_gesture.stopped.empty()) s->edit.message = s->curve_gesture.stopped;
                return STUDIO_TAKEN;
            }
            // Snapping stays on unless Shift is held.
            if (edit_gesture_motion(&s->gesture, s->timeline.get(), &s->geometry, &s->view, s->edit.file.text,
                                    event.motion.x, event.motion.y, (SDL_GetModState() & KMOD_SHIFT) == 0))
                return STUDIO_TAKEN;
            if (s->pointer.drag != DRAG_NONE)
                return apply(s, timeline_pointer_motion(&s->pointer, s->timeline.get(), &s->view, event.motion.x), t,
                             now_ms);
            if (s->looking) {
                s->input.look_x += float(event.motion.xrel);
                s->input.look_y += float(event.motion.yrel);
                return STUDIO_TAKEN;
            }
            return STUDIO_IGNORED;
        case SDL_MOUSEBUTTONUP:
            if (s->curve_gesture.kind != CURVE_GRIP_NONE && event.button.button == SDL_BUTTON_LEFT) {
                const uint32_t writes = s->edit.writes;
                // The pending drag step is applied before the drag ends, so its last position is
                // written.
                studio_edit_frame(s);
                edit_session_drag_end(&s->edit);
                s->curve_gesture = CurveGesture{};
                s->curves_dirty = true;
                return s->edit.writes != writes ? STUDIO_EDITED : STUDIO_TAKEN;
            }
            if (s->gesture.kind != GESTURE_NONE && event.button.button == SDL_BUTTON_LEFT) {
                const uint32_t writes = s->edit.writes;
                studio_edit_frame(s);
                edit_session_drag_end(&s->edit);
                // The press position is taken before the release is handled.
                const int32_t x = s->gesture.press_x;
                // A press that never moved acts as a plain click: it is replayed as a pointer
                // press and release at that place, which seeks there.
                if (edit_gesture_release(&s->gesture) == GESTURE_PRESSED) {
                    // A click on a clip seeks there, as anywhere in the rows.
                    timeline_pointer_press(&s->pointer, s->timeline.get(), &s->geometry, &s->view, x,
                                           s->gesture.press_y, 1);
                    return apply(s, timeline_pointer_release(&s->pointer, s->timeline.get(), &s->view, x), t, now_ms);
                }
                return s->edit.writes != writes ? STUDIO_EDITED : STUDIO_TAKEN;
            }
            if (s->pointer.drag != DRAG_NONE && event.button.button == SDL_BUTTON_LEFT)
                return apply(s, timeline_pointer_release(&s->pointer, s->timeline.get(), &s->view, event.button.x), t,
                             now_ms);
            if (s->looking) {
                s->looking = false;
                return STUDIO_TAKEN;
            }
            return STUDIO_IGNORED;
        case SDL_MOUSEWHEEL: {
            int32_t steps = event.wheel.y;
            // A flipped wheel reports its steps reversed, so the sign is turned back.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            // Over the panel the wheel zooms about the mouse's x; otherwise, while flying, it goes
            // to the free camera.
            if (in_panel(s, x, y)) {
                view_zoom(&s->view, x, steps);
                return STUDIO_TAKEN;
            }
            if (s->flying) {
                s->input.wheel += steps;
                return STUDIO_TAKEN;
            }
            return STUDIO_IGNORED;
        }
        default: return STUDIO_IGNORED;
    }
}

bool studio_edit_open(Studio* s, const std::string& source, bool is_folder, std::string* error) {
    // An empty folder marks a package: marks_key and studio_load read this.
    s->folder = is_folder ? source : "";
    // For a folder, a studio file that cannot be loaded fails the open.
    if (is_folder && !studio_marks_load(source, &s->marks, error)) return false;
    if (!is_folder) {
        // A package opens read-only and succeeds; the message explains how to edit instead.
        edit_session_read_only(&s->edit, source + " is a package, which the studio does not change: run "
                                              "tavtool preview on its content folder (the folder of " +
                                              CONTENT_DEMO_SOURCE + ") to edit");
        return true;
    }
    return edit_session_open(&s->edit, (std::filesystem::path(source) / CONTENT_DEMO_SOURCE).string(), error);
}

bool studio_edit_frame(Studio* s) {
    const uint32_t writes = s->edit.writes;
    // The latest drag step is applied once a frame, not on every motion event; the true argument
    // marks it as a drag step.
    if (s->gesture.pending) {
        s->gesture.pending = false;
        edit_session_apply(&s->edit, s->gesture.request, true);
    }
    if (s->curve_gesture.pending) {
        s->curve_gesture.pending = false;
        edit_session_apply(&s->edit, s->curve_gesture.request, true);
    }
    // Written edits make the curves map their clip again.
    if (s->edit.writes != writes) s->curves_dirty = true;
    return s->edit.writes != writes;
}

void studio_frame_begin(Studio* s, uint32_t time) {
    if (!s->flying) return;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    // Held keys read as 0 or 1, so W and S together cancel to 0.
    s->input.forward = float(keys[SDL_SCANCODE_W]) - float(keys[SDL_SCANCODE_S]);
    s->input.right = float(keys[SDL_SCANCODE_D]) - float(keys[SDL_SCANCODE_A]);
    s->input.up = float(keys[SDL_SCANCODE_E]) - float(keys[SDL_SCANCODE_Q]);
    s->input.fast = (SDL_GetModState() & KMOD_SHIFT) != 0;
    // The step is capped at MAX_STEP_SECONDS so a stalled frame cannot throw the camera far.
    free_camera_step(&s->camera, &s->input, std::min(s->last_frame_seconds, MAX_STEP_SECONDS));
    // Look and wheel input gathered from events are used up by this step.
    s->input = FreeCameraInput{};
    uint32_t value_time = 0;
    // The clip's camera is swapped for the free camera's for the demo's frame;
    // studio_frame_after_demo puts the saved one back, so the two must be called in pairs.
    s->swapped = free_camera_clip(s, time, &value_time);
    if (!s->swapped) return;
    s->saved_camera = s->swapped->camera;
    free_camera_record(&s->camera, &s->swapped->camera);
}

void studio_frame_after_demo(Studio* s, uint32_t time, int32_t width, int32_t height) {
    if (s->swapped) {
        // The clip's own camera comes back, so the free camera never stays in the demo.
        s->swapped->camera = s->saved_camera;
        s->swapped = nullptr;
    }
    const DrawCounts counts = scene_draw_counts();
    s->stats.counters.draw_calls = counts.calls;
    s->stats.counters.triangles = counts.triangles;
    // At most MAX_ERRORS_A_FRAME errors are counted a frame; any left are read in later frames.
    for (uint32_t i = 0; i < MAX_ERRORS_A_FRAME && glGetError() != GL_NO_ERROR; ++i) ++s->stats.counters.gl_errors;
    // The screenshot is taken before the browser clears the frame, so it holds the demo's picture.
    if (s->shot_requested) {
        s->shot_requested = false;
        write_shot(s, time, width, height);
    }
    if (!s->show_textures || !s->have_demo) return;
    texture_list_refresh(&s->textures, s->demo);
    // Scissor off and the whole viewport, so the clear covers the window.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // With no textures the frame stays black, and build_browser_text says the demo has none.
    if (s->textures.textures.empty()) return;
    const OverlayGlState saved = overlay_gl_begin(uint32_t(width), uint32_t(height));
    draw_texture(&s->textures.textures[std::min<size_t>(s->texture_index, s->textures.textures.size() - 1)], width,
                 height);
    overlay_gl_end(&saved);
}

void studio_overlay_lines(const Studio* s, OverlayText* text, uint32_t columns) {
    // Help replaces the other lines while it shows.
    if (s->show_help) {
        for (const char* line : HELP) overlay_add_wrapped(text, OVERLAY_WHITE, line, columns);
        return;
    }
    if (s->flying)
        overlay_add(text, OVERLAY_YELLOW, "free camera: fov %.1f, %.1f units/s (P prints it, Enter writes it, C leaves)",
                    double(s->camera.values[CAMERA_FOV]), double(s->camera.speed));
    if (!s->edit.message.empty()) overlay_add_wrapped(text, OVERLAY_YELLOW, s->edit.message.c_str(), columns);
}

void studio_draw(Studio* s, const Overlay* overlay, const Transport* t, int32_t width, int32_t height) {
    PanelDrawList* list = &s->panel->list;
    panel_list_clear(list);
    // Refitted every frame so the panel follows the window's size.
    if (s->have_demo) fit_panel(s, width, height);
    if (s->show_timeline && s->have_demo) {
        PanelFrame f{};
        f.timeline = s->timeline.get();
        f.waveform = &s->wave;
        f.music_offset_ms = s->music_offset_ms;
        f.view = &s->view;
        f.geometry = &s->geometry;
        f.playhead = t->time;
        f.looping = t->looping;
        f.loop_in = t->loop_in;
        f.loop_out = t->loop_out;
        f.selected_bar = s->selected_bar;
        panel_build_timeline(s->panel.get(), &f);
        draw_marks(s);
        // A waveform without levels shows its note in the middle of the wave strip.
        if (s->wave.levels == 0 && !s->wave.note.empty())
            panel_add_text(list, s->geometry.time_left + TEXT_MARGIN,
                           s->geometry.wave_top + (PANEL_WAVE_HEIGHT - PANEL_CHAR_HEIGHT) / 2, YELLOW,
                           s->wave.note.c_str(), uint32_t(s->wave.note.size()));
    }
    if (s->show_curves && s->have_demo) {
        curves_refresh(s, t->time, false);
        curves_place(s, width, height);
        // Curves are drawn into the same list and use the panel's graph scratch before the
        // statistics do.
        curves_build(&s->curves, s->demo, t->time, list, s->panel->graph, PANEL_MAX_COLUMNS);
    }
    if (s->show_stats) {
        if (s->have_demo) {
            // Texture bytes are counted only with a demo loaded; otherwise the last count stays.
            texture_list_refresh(&s->textures, s->demo);
            s->stats.counters.texture_bytes = texture_list_bytes(&s->textures);
        }
        // The statistics sit at the top right, no wider or taller than the window.
        const int32_t w = std::min(STATS_WIDTH, width);
        panel_build_stats(s->panel.get(), &s->stats, counter_ms(SDL_GetPerformanceCounter()), width - w, 0, w,
                          std::min(STATS_HEIGHT, height));
    }
    // The browser's text goes in last, so it is drawn above the other panels.
    if (s->show_textures && s->have_demo) build_browser_text(s, width, height);
    draw_list(s, overlay, width, height);
}

void studio_frame_end(Studio* s) {
    const uint64_t now = SDL_GetPerformanceCounter();
    // The first frame has no previous counter, so it adds nothing to the history.
    if (s->last_frame_counter != 0) {
        s->last_frame_seconds =
            float(double(now - s->last_frame_counter) / double(SDL_GetPerformanceFrequency()));
        // Frame seconds go into the history as milliseconds, with the end time on counter_ms's
        // clock.
        frame_history_add(&s->stats.history, counter_ms(now), s->last_frame_seconds * float(MS_PER_SECOND));
    }
    s->last_frame_counter = now;
}

std::string studio_snapshot_text(const Studio* s) {
    uint32_t overlaps = 0, zero = 0, past_music = 0;
    // Each flag is counted separately, so one bar can add to several counts.
    for (uint32_t b = 0; b < s->timeline->bar_count; ++b) {
        overlaps += (s->timeline->bars[b].flags & BAR_OVERLAP) != 0;
        zero += (s->timeline->bars[b].flags & BAR_ZERO_LENGTH) != 0;
        past_music += (s->timeline->bars[b].flags & BAR_PAST_MUSIC) != 0;
    }
    const BrowserTexture* texture = s->textures.textures.empty()
                                       ? nullptr
                                       : &s->textures.textures[std::min<size_t>(s->texture_index,
                                                                                s->textures.textures.size() - 1)];
    // Fixed buffers: snprintf cuts anything longer than they hold.
    char text[1024];
    std::snprintf(text, sizeof text,
                  "timeline %d\npanel_top %d\ntime_left %d\ntime_width %d\nview_origin %lld\nview_scale %lld\n"
                  "wave_top %d\nrows_top %d\nrow_height %d\nbars %u\noverlaps %u\nzero_length %u\npast_music %u\n"
                  "wave_levels %u\nwave_note %s\npanel_quads %u\npanel_texts %u\nselected %u %u\nflying %d\n"
                  "textures %d\ntexture_count %zu\ntexture_kind %d\ntexture_index %d\ndraw_calls %u\n"
                  "triangles %llu\ngl_errors %u\nedit_writes %u\nundo_steps %zu\nredo_steps %zu\n",
                  s->show_timeline ? 1 : 0, s->geometry.y, s->geometry.time_left, s->geometry.time_width,
                  static_cast<long long>(s->view.origin), static_cast<long long>(s->view.scale), s->geometry.wave_top,
                  s->geometry.rows_top, s->geometry.row_height, s->timeline->bar_count, overlaps, zero, past_music,
                  s->wave.levels, s->wave.note.empty() ? "-" : s->wave.note.c_str(), s->panel->list.quad_count,
                  s->panel->list.text_count, s->selected_track, s->selected_clip, s->flying ? 1 : 0,
                  s->show_textures ? 1 : 0, s->textures.textures.size(), texture ? int(texture->kind) : -1,
                  texture ? int(texture->index) : -1, s->stats.counters.draw_calls,
                  static_cast<unsigned long long>(s->stats.counters.triangles), s->stats.counters.gl_errors,
                  s->edit.writes, s->edit.history.done.size(), s->edit.history.undone.size());
    const CurvesPanel& c = s->curves;
    char curves[512];
    // With no Variables, 0 stands for the picked one; low and high are written as millionths
    // rounded to integers.
    std::snprintf(curves, sizeof curves,
                  "curves %d\ncurves_variable %u\ncurves_variables %zu\ncurves_left %d\ncurves_plot_width %d\n"
                  "curves_top %d\ncurves_bottom %d\ncurves_low_micro %lld\ncurves_high_micro %lld\ncurves_offset %lld\n"
                  "curves_length %lld\n",
                  s->show_curves ? 1 : 0, c.variables.empty() ? 0u : c.variables[c.picked], c.variables.size(), c.left,
                  c.plot_width, c.plot_top, c.plot_bottom, static_cast<long long>(std::llround(c.low * 1e6)),
                  static_cast<long long>(std::llround(c.high * 1e6)), static_cast<long long>(c.offset),
                  static_cast<long long>(c.length));
    char marks[160];
    std::snprintf(marks, sizeof marks, "markers %zu\ntempo_bpm %g\nfirst_beat %lld\nbeats_drawn %zu\n",
                  s->marks.markers.size(), s->marks.tempo.bpm, static_cast<long long>(s->marks.tempo.first_beat),
                  s->beats.size());
    // An empty message is written as "-", so the line always has a value.
    return std::string(text) + curves + marks + "edit_message " + (s->edit.message.empty() ? "-" : s->edit.message) + "\n";
}

uint32_t studio_help_count() { return uint32_t(sizeof HELP / sizeof HELP[0]); }
// An index past the help gives an empty line.
const char* studio_help_line(uint32_t i) { return i < studio_help_count() ? HELP[i] : ""; }
