// The sample's demo document for the benchmarks that read it (its text, read
// once, and its parse as the player parses it), and the median of samples.
// Depends on: storage/xml, content/demo.xml.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
