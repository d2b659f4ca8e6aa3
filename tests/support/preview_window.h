// A `tavtool preview` process in a real window on a display of its own, driven
// with xdotool: started in a temporary folder with its sound going to SDL's
// disk audio driver, keys and the pointer sent to its window, pictures taken
// through its snapshot hook (SIGUSR1 writes the demo's frame as a PPM and the
// overlay's lines with a few counters beside it), and ended with Escape.
// Depends on the tavtool binary, xdotool and tests/support (temp_dir,
// private_display).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "preview/preview_timeline.h"
#include "private_display.h"
#include "rgb.h"
#include "temp_dir.h"

// Written beside and renamed, as editors save: the preview never reads half a file.
void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);

struct Snapshot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // top row first
    std::string text;           // "\n", the overlay lines, then counters
    long counter(const std::string& name) const;
    Rgb at(int x, int y) const;
};

// The studio's timeline view as the snapshot reports it.
inline TimelineView snapshot_view(const Snapshot& s) {
    TimelineView view{};
    view.origin = s.counter("view_origin");
    view.scale = s.counter("view_scale");
    view.left = int32_t(s.counter("time_left"));
    view.width = int32_t(s.counter("time_width"));
    return view;
}

class PreviewWindow : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path show = dir.file("show");
    PrivateDisplay display;   // keys go to the preview alone
    long pid = 0;
    std::string window;
    int width = 320;
    int height = 180;

    void TearDown() override;
    // Starts the preview of `source` (relative to the folder) and waits for
    // its window, titled "tavtool preview: TITLE".
    void start(const std::string& source = "show", const std::string& title = "show");
    void keys(const std::string& names);
    // Any xdotool commands after "xdotool " with WINDOW standing for the window.
    void xdotool(const std::string& commands);
    Snapshot snapshot();
    // Snapshots until `ready` holds (about 5 s at most); the last one taken.
    template <typename Fn>
    Snapshot snapshot_until(Fn ready, int* waited_ms = nullptr) {
        const auto started = std::chrono::steady_clock::now();
        Snapshot s = snapshot();
        for (int i = 0; i < 100 && !ready(s); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            s = snapshot();
        }
        if (waited_ms)
            *waited_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    started)
                                 .count());
        return s;
    }
    Snapshot loaded();
    // Standard output so far.
    std::string out() { return read_text(dir.file("out.txt")); }
    // Escape ends the preview; its exit status.
    int quit();
};
