// The frame-time ring and its graph.
#include "preview/preview_stats.h"

#include <algorithm>
#include <cmath>

void frame_history_clear(FrameHistory* history) {
    history->next = 0;
    history->count = 0;
}

void frame_history_add(FrameHistory* history, double now_ms, float frame_ms) {
    history->end_ms[history->next] = now_ms;
    history->frame_ms[history->next] = frame_ms;
    // The write slot wraps round the ring and the count stops at the capacity, so the oldest frame
    // is overwritten once the ring is full.
    history->next = (history->next + 1) % FRAME_HISTORY_CAPACITY;
    history->count = std::min(history->count + 1, FRAME_HISTORY_CAPACITY);
}

bool frame_history_get(const FrameHistory* history, uint32_t i, double* end_ms, float* frame_ms) {
    if (i >= history->count) return false;
    // The newest frame sits just before `next`: with next 0 and i 0 the slot is the ring's last
    // one.
    const uint32_t slot = (history->next + FRAME_HISTORY_CAPACITY - 1 - i) % FRAME_HISTORY_CAPACITY;
    *end_ms = history->end_ms[slot];
    *frame_ms = history->frame_ms[slot];
    return true;
}

float frame_history_graph(const FrameHistory* history, double now_ms, uint32_t columns, float* out) {
    std::fill(out, out + columns, 0.0f);
    // The columns are zeroed first, so an empty history leaves a flat graph; no columns writes
    // nothing.
    if (columns == 0) return 0.0f;
    const double start = now_ms - FRAME_HISTORY_MS;
    const double per_column = FRAME_HISTORY_MS / double(columns);
    float longest = 0.0f;
    double end = 0;
    float ms = 0;
    for (uint32_t i = 0; frame_history_get(history, i, &end, &ms); ++i) {
        // Frames come newest first, so the first one ending at or before the span's start ends the
        // walk; frames ending after now_ms are skipped.
        if (end <= start) break;   // older frames only from here on
        if (end > now_ms) continue;
        // A frame ending exactly at a column's right edge belongs to it.
        const double column = std::ceil((end - start) / per_column) - 1.0;
        const uint32_t c = uint32_t(std::clamp(column, 0.0, double(columns - 1)));
        out[c] = std::max(out[c], ms);
        longest = std::max(longest, ms);
    }
    return longest;
}
