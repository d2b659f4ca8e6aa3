/*
 * Drives a `tavtool preview` child through files in the temporary folder. start launches it from a
 * background shell that records pid.txt and, on exit, status.txt, then finds its window by title.
 * snapshot sends SIGUSR1 and reads back snap.ppm and snap.ppm.txt, and quit waits for status.txt.
 * start must come first, because every other call uses the pid and window id it sets. Each wait is
 * a bounded polling loop.
 */
#include "preview_window.h"

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) {
    const fs::path temp = path.string() + ".new";
    std::ofstream(temp, std::ios::binary) << text;
    // The rename replaces `path` in one step, so a reader sees either the old text or the new
    // text.
    fs::rename(temp, path);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long Snapshot::counter(const std::string& name) const {
    // Because Snapshot::text starts with "\n", a counter on the first line also matches.
    // "\nreloads 3" yields 3 by skipping the newline, the name and the space. A missing counter
    // gives -1.
    const size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stol(text.substr(at + name.size() + 2));
}

Rgb Snapshot::at(int x, int y) const { return rgb_at(rgb, width, x, y); }

void PreviewWindow::TearDown() {
    // Signal 0 only checks whether the process still exists.
    if (pid > 0 && kill(pid_t(pid), 0) == 0) {
        kill(pid_t(pid), SIGKILL);
        run_command("sleep 0.2", nullptr);
    }
}

void PreviewWindow::start(const std::string& source, const std::string& title) {
    // A shell in the background waits for the preview and keeps its exit status.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The inner shell writes the preview's $! to pid.txt and then waits, saving the exit status to
    // status.txt. The trailing & lets run_command return at once.
    run_command("cd '" + dir.path.string() +
                    "' && (env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw"
                    " TAVTOOL_PREVIEW_SNAPSHOT='" + dir.file("snap.ppm").string() + "' " TAV_TAVTOOL_PATH
                    " preview '" + source + "' --size " + size + " > out.txt 2> err.txt & echo $! > pid.txt; wait $!;"
                    " echo $? > status.txt) > /dev/null 2>&1 &",
                nullptr);
    // This waits up to 200 × 10 ms, about 2 s, for pid.txt to be written.
    for (int i = 0; i < 200 && read_text(dir.file("pid.txt")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid = std::atol(read_text(dir.file("pid.txt")).c_str());
    ASSERT_GT(pid, 0);
    std::string found;
    // The trailing $ anchors the title, so "show" does not also match a longer title. --sync waits
    // for the window, bounded by timeout 30, and head keeps the first id.
    run_command("timeout 30 xdotool search --sync --onlyvisible --name 'tavtool preview: " + title + "$' | head -n 1",
                &found);
    ASSERT_FALSE(found.empty()) << read_text(dir.file("err.txt"));
    window = found.substr(0, found.find('\n'));
    run_command("xdotool mousemove --window " + window + " 10 10 windowfocus --sync " + window, nullptr);
}

void PreviewWindow::keys(const std::string& names) {
    run_command("xdotool windowfocus --sync " + window + " key --delay 40 " + names, nullptr);
}

void PreviewWindow::xdotool(const std::string& commands) {
    std::string line = commands;
    // After each replacement, the search resumes past the inserted id.
    for (size_t at = line.find("WINDOW"); at != std::string::npos; at = line.find("WINDOW", at + window.size()))
        line.replace(at, 6, window);
    run_command("xdotool windowfocus --sync " + window + " " + line, nullptr);
}

Snapshot PreviewWindow::snapshot() {
    Snapshot s;
    const fs::path picture = dir.file("snap.ppm");
    // The old picture is removed first, so the file's existence means the new frame has been
    // written. The wait below lasts up to 500 × 20 ms, about 10 s.
    fs::remove(picture);
    kill(pid_t(pid), SIGUSR1);
    for (int i = 0; i < 500 && !fs::exists(picture); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string ppm = read_text(picture);
    s.text = "\n" + read_text(dir.file("snap.ppm.txt"));
    int max = 0, used = 0;
    // %n counts the header bytes up to the maximum value; one whitespace byte follows, then the
    // pixels. For "P6 320 180 255\n", used is 14 and the pixels start at byte 15.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &s.width, &s.height, &max, &used) == 3 && used > 0) {
        const size_t begin = size_t(used) + 1;
        s.rgb.assign(ppm.begin() + long(begin), ppm.end());
    }
    const size_t expected = size_t(width) * size_t(height) * 3;
    EXPECT_EQ(s.rgb.size(), expected) << "no snapshot; " << read_text(dir.file("err.txt"));
    // A missing or short picture becomes a black one of the window's size, so that at() stays in
    // range after the failed expectation.
    if (s.rgb.size() != expected) s.rgb.assign(expected, 0), s.width = width, s.height = height;
    return s;
}

Snapshot PreviewWindow::loaded() {
    // This waits until the preview reports at least one reload.
    return snapshot_until([](const Snapshot& s) { return s.counter("reloads") >= 1; });
}

int PreviewWindow::quit() {
    keys("Escape");
    // This waits up to 250 × 20 ms, about 5 s, for the exit status, and returns -1 if none
    // arrives.
    for (int i = 0; i < 250; ++i) {
        const std::string status = read_text(dir.file("status.txt"));
        if (!status.empty()) return std::atoi(status.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}
