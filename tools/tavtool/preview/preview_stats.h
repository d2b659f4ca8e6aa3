// The studio's statistics without a window: a ring of the last frames'
// times, reduced to the graph's columns, and the counters and document load
// times that the drawing side fills in. Fixed records; nothing allocates.
#pragma once
#include <cstdint>

constexpr uint32_t FRAME_HISTORY_CAPACITY = 2048;   // frames kept: 5 s at 400 frames a second
constexpr double FRAME_HISTORY_MS = 5000.0;         // the graph's span
constexpr uint32_t LOAD_DOCUMENTS = 2;            // the loading screen and the demo
constexpr uint32_t DOCUMENT_NAME_SIZE = 16;

struct FrameHistory {
    double end_ms[FRAME_HISTORY_CAPACITY];   // when each frame ended
    float frame_ms[FRAME_HISTORY_CAPACITY];  // how long it took
    uint32_t next;                           // slot the next frame goes into
    uint32_t count;                          // frames held, at most the capacity
};

// Counters the drawing side measures each frame (GL state, queries).
struct DrawCounters {
    uint32_t draw_calls;
    uint64_t triangles;
    uint64_t texture_bytes;
    uint32_t gl_errors;   // every error glGetError gave since the preview started
};

struct DocumentLoadTime {
    char name[DOCUMENT_NAME_SIZE];   // "loading.xml", "demo.xml"
    double ms;                              // stepping through every element and finishing
};

struct FrameStats {
    FrameHistory history;
    DrawCounters counters;
    DocumentLoadTime documents[LOAD_DOCUMENTS];
    uint32_t document_count;
};

void frame_history_clear(FrameHistory* history);
// A frame that ended at `now_ms` after `frame_ms`; the oldest one goes when full.
void frame_history_add(FrameHistory* history, double now_ms, float frame_ms);
// The i-th newest frame (0: the last one); false past the frames held.
bool frame_history_get(const FrameHistory* history, uint32_t i, double* end_ms, float* frame_ms);

// The graph of the last FRAME_HISTORY_MS before `now_ms` in `columns`
// columns, oldest on the left: each column the longest frame that ended in
// its slice of time, 0 where none did. Returns the longest frame of all.
float frame_history_graph(const FrameHistory* history, double now_ms, uint32_t columns, float* out);
