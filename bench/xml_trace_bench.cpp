// Parse time of the sample's demo document, as the player parses it (no
// trace) and as the author's tool does (with the trace), each beside a memcpy
// of the document's bytes (x_memcpy), and the traced parse as a multiple of
// the untraced one measured alternately in the same run (x_untraced). The
// trace's buffer is kept from parse to parse: a fresh half-megabyte buffer
// each time measures how the C library's allocator returns memory to the
// system, which varies with what ran before, rather than the parse.
// Depends on: storage/xml, bench_ratio.h, bench_sample.h (content/demo.xml).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_sample.h"
#include "storage/xml.h"

namespace {

void parse_traced(const std::string& text) {
    static XmlTrace trace;
    trace.events.clear();
    XmlNode* root = xml_parse(text.c_str(), &trace);
    benchmark::DoNotOptimize(root->first_child);
    benchmark::DoNotOptimize(trace.events.data());
    xml_free(root);
}

void BM_XmlParseSample(benchmark::State& state) {
    const std::string& text = sample_document();
    for (auto _ : state) parse_untraced(text);
    report_against_memcpy(state, [&] { parse_untraced(text); }, text.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XmlParseSample);

void BM_XmlParseSampleTraced(benchmark::State& state) {
    const std::string& text = sample_document();
    for (auto _ : state) parse_traced(text);
    report_against_memcpy(state, [&] { parse_traced(text); }, text.size());
    std::vector<double> traced, untraced;
    for (int i = 0; i < RATIO_SAMPLES; ++i) {
        traced.push_back(sample_us([&] { parse_traced(text); }));
        untraced.push_back(sample_us([&] { parse_untraced(text); }));
    }
    const double off = median(untraced);
    state.counters["x_untraced"] = off > 0 ? median(traced) / off : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XmlParseSampleTraced);

}  // namespace
