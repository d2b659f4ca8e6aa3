// Parse time of one element with N attributes and of N top-level elements.
// Google Benchmark fits the growth (BigO): it should come out as N, not N^2,
// whatever realloc can do in place.
// Depends on: storage/xml.
#include <benchmark/benchmark.h>

#include <string>

#include "storage/xml.h"

namespace {

void BM_XmlAttributes(benchmark::State& state) {
    std::string text = "<e";
    for (int64_t i = 0; i < state.range(0); ++i) text += " a" + std::to_string(i) + "=\"1\"";
    text += "/>";
    for (auto _ : state) {
        XmlNode* root = xml_parse(text.c_str());
        benchmark::DoNotOptimize(root->first_child);
        xml_free(root);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XmlAttributes)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_XmlTopLevelElements(benchmark::State& state) {
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i) text += "<t/></x>";
    for (auto _ : state) {
        XmlNode* root = xml_parse(text.c_str());
        benchmark::DoNotOptimize(root->first_child);
        xml_free(root);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XmlTopLevelElements)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

}  // namespace
