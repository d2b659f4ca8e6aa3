// The statistics' frame ring (newest first, the oldest dropped when full)
// and its graph (the longest frame of each slice of the last five seconds).
// Depends on tools/tavtool/preview/preview_stats.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "preview/preview_stats.h"

namespace {

TEST(FrameHistory, KeepsTheNewestFramesWhenItWraps) {
    auto h = std::make_unique<FrameHistory>();
    frame_history_clear(h.get());
    double end = 0;
    float ms = 0;
    EXPECT_FALSE(frame_history_get(h.get(), 0, &end, &ms));
    const uint32_t added = FRAME_HISTORY_CAPACITY * 2 + 37;
    for (uint32_t i = 0; i < added; ++i) frame_history_add(h.get(), double(i), float(i % 1000));
    EXPECT_EQ(h->count, FRAME_HISTORY_CAPACITY);
    for (uint32_t i : {0u, 1u, 500u, FRAME_HISTORY_CAPACITY - 1}) {
        ASSERT_TRUE(frame_history_get(h.get(), i, &end, &ms));
        EXPECT_EQ(end, double(added - 1 - i));
        EXPECT_EQ(ms, float((added - 1 - i) % 1000));
    }
    EXPECT_FALSE(frame_history_get(h.get(), FRAME_HISTORY_CAPACITY, &end, &ms));
}

TEST(FrameHistory, GraphTakesTheLongestFrameOfEachSlice) {
    auto h = std::make_unique<FrameHistory>();
    frame_history_clear(h.get());
    const double now = 100000.0;
    constexpr uint32_t COLUMNS = 10;   // 500 ms each
    struct Frame {
        double end;
        float ms;
    };
    const Frame frames[] = {
        {now - 6000, 99},     // older than the graph
        {now - 5000, 98},     // exactly at its start: older too
        {now - 4999, 20},     // column 0
        {now - 4600, 30},     // column 0, longer
        {now - 4500, 10},     // the right edge of column 0 belongs to it
        {now - 4499, 16},     // column 1
        {now - 1, 40},        // column 9
        {now, 12},            // column 9
    };
    for (const Frame& f : frames) frame_history_add(h.get(), f.end, f.ms);
    std::vector<float> out(COLUMNS, -1.0f);
    EXPECT_EQ(frame_history_graph(h.get(), now, COLUMNS, out.data()), 40.0f);
    const float want[COLUMNS] = {30, 16, 0, 0, 0, 0, 0, 0, 0, 40};
    for (uint32_t c = 0; c < COLUMNS; ++c) EXPECT_EQ(out[c], want[c]) << c;
    // A frame from the future (a clock that went back) is left out.
    frame_history_add(h.get(), now + 5, 77);
    EXPECT_EQ(frame_history_graph(h.get(), now, COLUMNS, out.data()), 40.0f);
}

}  // namespace
