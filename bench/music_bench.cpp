// Music figures: the audio callback's copy out of the ring beside a memcpy of
// one 32768-byte request; stb_vorbis decoding of the sample's music as a
// multiple of real time; and the lowest ring fill the callback meets while the
// whole piece plays through SDL's disk driver in real time (idle, and with
// busy threads on every core standing in for the renderer).
// Depends on platform/music, platform/music_ring, stb_vorbis, musicgen and oggenc.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <SDL.h>

#include "bench_ratio.h"
#include "platform/input.h"
#include "platform/music.h"
#include "platform/music_ring.h"

namespace {

constexpr double PIECE_SECONDS = 24.0;
constexpr int SAMPLE_RATE = 44100;
constexpr uint32_t DECODE_CHUNK_BYTES = 16384;   // the buffer thread's largest chunk

// The sample's music, made once per run in a folder of its own.
const std::string& music_folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/tavbench-music-XXXXXX";
        const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
        const std::string command = std::string("'") + TAV_MUSICGEN_PATH + "' " + dir + "/sample.wav && oggenc -Q -q 5 -o " +
                                    dir + "/sample.ogg " + dir + "/sample.wav";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot make the music: %s\n", command.c_str());
        return dir;
    }();
    return folder;
}

void BM_music_callback(benchmark::State& state) {
    auto ring = std::make_unique<MusicRing>();
    music_ring_reset(ring.get());
    std::vector<uint8_t> device(MUSIC_REQUEST_BYTES);
    // Keeps the ring nearly full, as the buffer thread does, so every request takes.
    auto take = [&] {
        const uint32_t read = ring->read.load(std::memory_order_relaxed);
        ring->write.store(ring_advance(read, MUSIC_RING_BYTES - MUSIC_MIN_FREE), std::memory_order_relaxed);
        music_ring_take(ring.get(), device.data(), MUSIC_REQUEST_BYTES);
        benchmark::DoNotOptimize(device.data());
    };
    for (auto _ : state) {
        take();
        benchmark::ClobberMemory();
    }
    report_against_memcpy(state, take, MUSIC_REQUEST_BYTES);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MUSIC_REQUEST_BYTES));
}
BENCHMARK(BM_music_callback)->Unit(benchmark::kMicrosecond);

void BM_vorbis_decode_sample(benchmark::State& state) {
    const std::string path = music_folder() + "/sample.ogg";
    std::vector<short> chunk(DECODE_CHUNK_BYTES / 2);
    double cpu_us = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const double start = thread_cpu_us();
        stb_vorbis* decoder = stb_vorbis_open_filename(path.c_str(), nullptr, nullptr);
        if (!decoder) {
            state.SkipWithError("no music file");
            return;
        }
        for (int got; (got = stb_vorbis_get_samples_short_interleaved(decoder, 2, chunk.data(),
                                                                        static_cast<int>(chunk.size()))) > 0;)
            frames += static_cast<uint64_t>(got);
        stb_vorbis_close(decoder);
        cpu_us += thread_cpu_us() - start;
    }
    const double audio_s = static_cast<double>(frames) / SAMPLE_RATE;
    state.counters["x_realtime"] = cpu_us > 0 ? audio_s / (cpu_us * 1e-6) : 0;
}
BENCHMARK(BM_vorbis_decode_sample)->Unit(benchmark::kMillisecond)->Iterations(3);

// Argument: busy threads per core running beside the music.
void BM_music_ring_low_water(benchmark::State& state) {
    const std::string folder = music_folder();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    const unsigned busy = static_cast<unsigned>(state.range(0)) * std::thread::hardware_concurrency();
    MusicStats stats{};
    for (auto _ : state) {
        if (chdir(folder.c_str()) != 0 || music_start("sample.ogg") != 0) {
            state.SkipWithError("music did not start");
            return;
        }
        SDL_Delay(20);   // about one frame: the player unpauses at the end of its first
        std::atomic<bool> spin{true};
        std::vector<std::thread> spinners;
        for (unsigned i = 0; i < busy; ++i)
            spinners.emplace_back([&] {
                while (spin.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(i);
            });
        audio_unpause();
        SDL_Delay(static_cast<uint32_t>(PIECE_SECONDS * 1000));
        stats = music_stats();
        spin.store(false);
        for (std::thread& t : spinners) t.join();
        music_stop();
    }
    state.counters["lowest_fill_bytes"] = stats.lowest_queued_bytes;
    state.counters["lowest_fill_ms"] = stats.lowest_queued_bytes / 4.0 / SAMPLE_RATE * 1000.0;
    state.counters["requests"] = stats.requests;
    state.counters["starved"] = stats.starved_requests;
}
BENCHMARK(BM_music_ring_low_water)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
