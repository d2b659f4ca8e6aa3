// Reports an operation's time beside a memcpy of the same number of bytes,
// measured alternately in the same run, as the counters op_us, memcpy_us and
// x_memcpy (the ratio). Thread CPU time, so time spent descheduled on a busy
// machine counts for neither side.
#pragma once
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

constexpr int RATIO_SAMPLES = 41;
constexpr size_t RATIO_MAX_COPY_BYTES = 4u << 20;

inline double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

template <typename Op>
double sample_us(Op&& op) {
    const double start = thread_cpu_us();
    op();
    benchmark::ClobberMemory();
    return thread_cpu_us() - start;
}

// Medians of the operation and of a memcpy of `bytes`, sampled alternately.
template <typename Op>
void report_against_memcpy(benchmark::State& state, Op&& op, size_t bytes) {
    static std::vector<uint8_t> src(RATIO_MAX_COPY_BYTES, 7), dst(RATIO_MAX_COPY_BYTES);
    bytes = std::min(bytes, RATIO_MAX_COPY_BYTES);
    std::vector<double> op_us, copy_us;
    for (int i = 0; i < RATIO_SAMPLES; ++i) {
        op_us.push_back(sample_us(op));
        copy_us.push_back(sample_us([&] {
            std::memcpy(dst.data(), src.data(), bytes);
            benchmark::DoNotOptimize(dst.data());
        }));
    }
    std::nth_element(op_us.begin(), op_us.begin() + RATIO_SAMPLES / 2, op_us.end());
    std::nth_element(copy_us.begin(), copy_us.begin() + RATIO_SAMPLES / 2, copy_us.end());
    const double o = op_us[RATIO_SAMPLES / 2], c = copy_us[RATIO_SAMPLES / 2];
    state.counters["op_us"] = o;
    state.counters["memcpy_us"] = c;
    state.counters["x_memcpy"] = c > 0 ? o / c : 0;
}
