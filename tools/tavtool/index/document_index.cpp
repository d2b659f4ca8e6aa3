// The document index: records and handles found by walking a document as the
// loader walks it and each element by its rules, as the checker does.
// Depends on: checker/check_walk.h (the traced parse, rule readers), the
// loader's rows and the rules tables.
#include "index/document_index.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "checker/check_walk.h"
#include "loader/loader.h"
#include "storage/pool.h"

namespace {

// Accumulates the index while walking. `seen` counts each pool's elements, including those past
// capacity, and `holder` is reset for every section element.
struct Indexer {
    const ParsedDocument& doc;
    DocumentIndex out{};
    uint32_t seen[XML_POOL_COUNT] = {};
    int32_t holder = -1;   // the record whose element is being walked

    // An element with no recorded place begins at offset 0.
    size_t begin_of(const XmlNode* node) const {
        const auto it = doc.places.find(node);
        return it == doc.places.end() ? 0 : it->second.element;
    }
    // Falls back to the text's end when the element has no place or was never closed (SIZE_MAX).
    size_t end_of(const XmlNode* node) const {
        const auto it = doc.places.find(node);
        return it == doc.places.end() || it->second.end == SIZE_MAX ? doc.text.size() : it->second.end;
    }

    // A handle in an attribute's value (attribute >= 0) or in the element's text.
    void handle(const XmlNode* node, int32_t attribute, const XmlValueRule& rule, XmlPool pool, XmlValueKind kind,
                const XmlElementRule& element) {
        const auto place = doc.places.find(node);
        if (place == doc.places.end()) return;
        const char* raw = attribute >= 0 ? node->attributes[attribute].value : node->text;
        if (!raw) return;   // an unquoted value reads as missing: no number in the text
        // SIZE_MAX means the parse recorded no offset for this value, so no handle is made.
        const size_t start = attribute >= 0 ? place->second.values[size_t(attribute)] : place->second.text;
        if (start == SIZE_MAX) return;
        // The number where the player's reader (strtol or strtod) takes it.
        size_t skip = 0;
        while (raw[skip] && std::isspace(static_cast<unsigned char>(raw[skip]))) ++skip;
        char* end = nullptr;
        // The strtod or strtol result is discarded; only `end` is used, to find where the number
        // stops. The value itself comes from rule_number.
        if (kind == XML_VALUE_REAL) (void)std::strtod(raw, &end);
        else (void)std::strtol(raw, &end, 10);
        // For raw "  12x", skip is 2 and the parse stops at 'x', so the span is start+2 to
        // start+4. For "  x" no digits are read, so end equals raw and the span is empty at
        // start+2.
        const size_t number_end = end == raw ? skip : size_t(end - raw);
        IndexHandle h{};
        h.pool = pool;
        h.value = rule_number(raw, kind, rule.bits);
        // The record is resolved only after all handles are collected, in document_index.
        h.record = -1;
        h.begin = start + skip;
        h.end = start + number_end;
        h.text_begin = start;
        h.text_end = start + std::strlen(raw);
        h.attribute = attribute >= 0 ? node->attributes[attribute].name : "";
        h.rule = &rule;
        h.element = &element;
        h.element_begin = begin_of(node);
        h.holder = holder;
        out.handles.push_back(std::move(h));
    }

    // An element by its rules: its handles, then its children as the rules take them.
    void element(const XmlNode* node, const XmlElementRule& rule) {
        // The element is pushed before its children, which keeps parents ahead of children in
        // `elements`. index_element_at relies on that order.
        out.elements.push_back(IndexElement{&rule, begin_of(node), end_of(node), holder});
        std::vector<XmlValueRule> decided;
        const std::span<const XmlValueRule> attributes = element_attributes(node, rule, &decided);
        for (size_t k = 0; k < attributes.size(); ++k) {
            const XmlValueRule& r = attributes[k];
            if (r.handle == XML_POOL_NONE) continue;
            // Every attribute of the node is tested against the rule by name. A numbered rule
            // takes each match, any other rule only the first.
            for (int32_t i = 0; i < node->attribute_count; ++i) {
                if (!rule_names(r, node->attributes[i].name)) continue;
                handle(node, i, rule.attributes[k], r.handle, r.kind, rule);
                if (!r.numbered) break;   // the first of a name is the one read
            }
        }
        if (rule.text.handle != XML_POOL_NONE) handle(node, -1, rule.text, rule.text.handle, rule.text.kind, rule);
        children(node, rule);
    }

    void children(const XmlNode* node, const XmlElementRule& rule) {
        // By name, each child goes to the first rule that matches it, and children no rule matches
        // are skipped.
        if (rule.order == XML_CHILDREN_BY_NAME) {
            for (const XmlNode* child = node->first_child; child; child = child->next)
                for (const XmlChildRule& r : rule.children)
                    if (child_matches(r, child)) {
                        element(child, *r.element);
                        break;
                    }
            return;
        }
        // In order, one child cursor is shared across the rules. Each rule takes a run of matching
        // children from where the previous rule stopped. A rule whose condition is unused takes
        // none.
        const XmlNode* child = node->first_child;
        for (const XmlChildRule& r : rule.children) {
            if (r.when && rule_case(node, rule, *r.when).unused) continue;
            for (uint32_t count = 0; child && child_matches(r, child); child = child->next, ++count) {
                // At `max` the run stops, and further matching children are left for the next
                // rule.
                if (r.take == XML_TAKE_UP_TO_MAX && count == r.max) break;
                element(child, *xml_child_element(r, count));
            }
        }
    }

    // An element of a section, as the loader dispatches it.
    void section_element(const XmlNode* node) {
        // Taken from the first element of any name, even one the loader does not dispatch.
        if (out.first_element == SIZE_MAX) out.first_element = begin_of(node);
        const DocumentElementRow* row = document_element_row(node->name);
        if (!row) return;
        const XmlPool pool = row->rules->pool;
        // Reset for each element, so an element of no pool, and its handles, get -1.
        holder = -1;
        // `seen` increases even past POOL_CAPACITY so positions stay in step. For example, the
        // 4097th element of a pool makes no record, but it is still walked, with holder -1.
        if (pool != XML_POOL_NONE && ++seen[pool] <= POOL_CAPACITY) {
            IndexRecord record{};
            record.pool = pool;
            record.position = seen[pool];
            for (const XmlValueRule& r : row->rules->attributes)
                if (r.names_record) record.name = attribute_text(node, r.name);
            record.begin = begin_of(node);
            record.end = end_of(node);
            holder = int32_t(out.records.size());
            out.by_pool[pool].push_back(uint32_t(out.records.size()));
            out.records.push_back(std::move(record));
        }
        element(node, *row->rules);
    }
};

// Line and column of every offset asked for, in one pass over the text.
void locate_all(const ParsedDocument& doc, DocumentIndex* index) {
    // Offsets are sorted and deduplicated so that one forward scan over the text can place them
    // all.
    std::vector<size_t> offsets;
    for (const IndexRecord& r : index->records) {
        offsets.push_back(r.begin);
        offsets.push_back(r.end);
    }
    for (const IndexHandle& h : index->handles) offsets.push_back(h.begin);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::map<size_t, std::pair<int32_t, int32_t>> at;
    int32_t line = 1, column = 1;
    size_t i = 0;
    for (size_t offset : offsets) {
        // `i` carries over between offsets, so the text is read once. Offsets past the text's end
        // stop counting at its size.
        for (; i < offset && i < doc.text.size(); ++i) {
            if (doc.text[i] == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(doc.text[i]) & 0xC0) != 0x80) {
                ++column;
            }
        }
        at[offset] = {line, column};
    }
    for (IndexRecord& r : index->records) {
        // Every offset looked up here was put into `at` above, so operator[] adds nothing new.
        std::tie(r.line, r.column) = at[r.begin];
        std::tie(r.end_line, r.end_column) = at[r.end];
    }
    for (IndexHandle& h : index->handles) std::tie(h.line, h.column) = at[h.begin];
}

}  // namespace

DocumentIndex document_index(const ParsedDocument& doc) {
    Indexer indexer{doc};
    // A tree with no root element yields an empty index.
    if (const XmlNode* root = doc.tree->first_child) {
        // Sections as the loader moves through them: the first one's name is
        // never looked at; Music and LoadingScreen sections after it are passed over.
        for (const XmlNode* section = root->first_child; section; section = document_section_move(section).next)
            for (const XmlNode* e = section->first_child; e; e = e->next) indexer.section_element(e);
    }
    DocumentIndex index = std::move(indexer.out);
    // Handles are gathered element by element: attributes in rule order, then text, then children.
    // Sorting by begin puts them in text order, and the stable sort keeps equal offsets in walk
    // order.
    std::stable_sort(index.handles.begin(), index.handles.end(),
                     [](const IndexHandle& a, const IndexHandle& b) { return a.begin < b.begin; });
    for (IndexHandle& h : index.handles)
        if (const IndexRecord* r = index_record(index, h.pool, h.value)) h.record = int32_t(r - index.records.data());
    locate_all(doc, &index);
    return index;
}

DocumentIndex document_index(const std::string& text) {
    // The index keeps offsets, and attribute names as copied strings, rather than pointers to this
    // local parse's nodes.
    const ParsedDocument doc(text);
    return document_index(doc);
}

const IndexRecord* index_record(const DocumentIndex& index, XmlPool pool, int64_t handle) {
    // Handles are 1-based. With 3 records, handle 3 reads by_pool[2], while 0 and 4 give null.
    if (pool >= XML_POOL_COUNT || handle < 1 || handle > int64_t(index.by_pool[pool].size())) return nullptr;
    return &index.records[index.by_pool[pool][size_t(handle - 1)]];
}

const IndexHandle* index_handle_at(const DocumentIndex& index, size_t offset) {
    // Finds the last handle whose value begins at or before `offset`. The inclusive end test lets
    // a cursor just after the value still hit it.
    const auto after = std::upper_bound(index.handles.begin(), index.handles.end(), offset,
                                        [](size_t at, const IndexHandle& h) { return at < h.text_begin; });
    if (after == index.handles.begin()) return nullptr;
    const IndexHandle& h = *std::prev(after);
    return offset <= h.text_end ? &h : nullptr;
}

const IndexElement* index_element_at(const DocumentIndex& index, size_t offset) {
    // Elements that hold the offset begin at or before it; the innermost began last.
    auto it = std::upper_bound(index.elements.begin(), index.elements.end(), offset,
                               [](size_t at, const IndexElement& e) { return at < e.begin; });
    while (it != index.elements.begin()) {
        --it;
        if (offset < it->end) return &*it;
    }
    return nullptr;
}

std::vector<size_t> index_references(const DocumentIndex& index, int32_t record) {
    std::vector<size_t> out;
    for (size_t i = 0; i < index.handles.size(); ++i)
        if (index.handles[i].record == record && record >= 0) out.push_back(i);
    return out;
}

XmlPool index_pool_named(const std::string& element_name) {
    // Pool k's element is DOCUMENT_ELEMENTS[k], the same row index_pool_name reads.
    for (uint32_t k = 0; k < XML_POOL_COUNT; ++k)
        if (element_name == DOCUMENT_ELEMENTS[k].name) return XmlPool(k);
    return XML_POOL_NONE;
}

// Any pool at or past XML_POOL_COUNT gets an empty name.
const char* index_pool_name(XmlPool pool) { return pool < XML_POOL_COUNT ? DOCUMENT_ELEMENTS[pool].name : ""; }
