// The element handlers that only read (Variable, Light, Font, TETexture,
// Material, Scene, Track: no GL object, no generated mesh or image) over every
// such element of the sample's demo document, into a fresh Demo each time
// (made and released outside the time measured), beside a parse of the same
// document as the player parses it (x_parse, the ratio of the medians,
// sampled alternately in the same run): what the handlers' reading of their
// elements costs against the text's parse. And the author's tool's document
// index of the same document (its traced parse, records and every handle)
// against the same parse.
// Depends on: loader (dispatch rows), demo, storage/xml, bench_ratio.h, bench_sample.h (content/demo.xml).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_sample.h"
#include "demo/demo.h"
#include "demo/light.h"
#include "demo/material.h"
#include "demo/scene.h"
#include "demo/timeline.h"
#include "demo/variable.h"
#include "gen/texture.h"
#include "index/document_index.h"
#include "loader/loader.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// The sample's elements whose handlers make no GL object, in document order.
std::vector<const XmlNode*> reading_elements(const XmlNode* root) {
    std::vector<const XmlNode*> out;
    for (const XmlNode* section = root->first_child->first_child; section; section = section->next)
        for (const XmlNode* e = section->first_child; e; e = e->next) {
            const DocumentElementRow* row = document_element_row(e->name);
            if (!row) continue;
            const XmlElementRule* r = row->rules;
            if (r == &VARIABLE_RULES || r == &LIGHT_RULES || r == &FONT_RULES || r == &TEXTURE_REF_RULES ||
                r == &MATERIAL_RULES || r == &SCENE_RULES || r == &TRACK_RULES)
                out.push_back(e);
        }
    return out;
}

void load_reading(Demo* demo, const std::vector<const XmlNode*>& elements) {
    for (const XmlNode* e : elements) {
        const XmlElementRule* r = document_element_row(e->name)->rules;
        if (r == &MATERIAL_RULES) material_load(demo, e);
        else if (r == &TEXTURE_REF_RULES) texture_ref_load(demo->texture_refs, e, nullptr, nullptr);
        else document_element_row(e->name)->load(demo, e, nullptr, false, nullptr);
    }
    benchmark::DoNotOptimize(demo->scenes->count);
}

// The handlers' time alone, in microseconds of thread CPU time.
double sample_handlers_us(const std::vector<const XmlNode*>& elements) {
    Demo* demo = demo_create();
    const double us = sample_us([&] { load_reading(demo, elements); });
    demo_unload(nullptr, demo, nullptr);
    return us;
}

void BM_ReadingHandlersSample(benchmark::State& state) {
    const std::string& text = sample_document();
    XmlNode* root = xml_parse(text.c_str());
    const std::vector<const XmlNode*> elements = reading_elements(root);
    for (auto _ : state) {
        state.PauseTiming();
        Demo* demo = demo_create();
        state.ResumeTiming();
        load_reading(demo, elements);
        state.PauseTiming();
        demo_unload(nullptr, demo, nullptr);
        state.ResumeTiming();
    }
    report_against_parse(state, "handlers", [&] { return sample_handlers_us(elements); });
    state.counters["elements"] = double(elements.size());
    xml_free(root);
}
BENCHMARK(BM_ReadingHandlersSample);

void BM_DocumentIndexSample(benchmark::State& state) {
    const std::string& text = sample_document();
    auto index = [&] {
        const DocumentIndex built = document_index(text);
        benchmark::DoNotOptimize(built.handles.data());
    };
    for (auto _ : state) index();
    report_against_parse(state, "index", [&] { return sample_us(index); });
}
BENCHMARK(BM_DocumentIndexSample);

}  // namespace
