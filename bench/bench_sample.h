// The sample's demo document for the benchmarks that read it (its text, read
// once, and its parse as the player parses it), the median of samples, and
// an operation's median beside the parse's, sampled alternately.
// Depends on: storage/xml, content/demo.xml.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "storage/xml.h"

inline const std::string& sample_document() {
    static const std::string text = [] {
        std::ifstream in(std::string(TAV_SOURCE_DIR) + "/content/demo.xml", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return text;
}

inline void parse_untraced(const std::string& text) {
    XmlNode* root = xml_parse(text.c_str());
    benchmark::DoNotOptimize(root->first_child);
    xml_free(root);
}

inline double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The medians of `op` (microseconds) and of a parse of the sample, sampled
// alternately, into the counters NAME_us, parse_us and x_parse.
template <typename Op>
void report_against_parse(benchmark::State& state, const char* name, Op&& op) {
    const std::string& text = sample_document();
    std::vector<double> ops, parses;
    for (int i = 0; i < RATIO_SAMPLES; ++i) {
        ops.push_back(op());
        parses.push_back(sample_us([&] { parse_untraced(text); }));
    }
    const double p = median(parses);
    state.counters[std::string(name) + "_us"] = median(ops);
    state.counters["parse_us"] = p;
    state.counters["x_parse"] = p > 0 ? median(ops) / p : 0;
}
