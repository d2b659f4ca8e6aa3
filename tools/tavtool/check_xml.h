// The position-recording twin of the player's XML parser, for `tavtool check`.
// It runs the same state machine as storage/xml.cpp over the same bytes, so it
// builds the same tree, but keeps where every element, attribute and text
// starts, and it reports the places where the forgiving parser reads the text
// differently from how it looks. The player's parser stays untouched.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CheckDiagnostic {
    int32_t line;      // 1-based; 0 when the message is about the whole file
    int32_t column;    // 1-based, in characters
    bool error;        // else a warning
    std::string message;
};

struct CheckAttribute {
    std::string name;
    bool has_value;        // false when the value was not double-quoted
    std::string value;
    int32_t line, column;              // the attribute's name
    int32_t value_line, value_column;  // the first byte of the value
};

struct CheckNode {
    bool has_name;     // false only for the document node
    std::string name;
    std::vector<CheckAttribute> attributes;
    bool has_text;
    std::string text;  // raw, comments included, as the player stores it
    int32_t line, column;             // the "<" of the start tag
    int32_t text_line, text_column;   // where the text starts
    std::vector<std::unique_ptr<CheckNode>> children;
    CheckNode* parent;
    // Frees the subtree with a loop: a document nested hundreds of thousands
    // deep must not end the tool with a stack overflow.
    ~CheckNode() {
        std::vector<std::unique_ptr<CheckNode>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<CheckNode> node = std::move(pending.back());
            pending.pop_back();
            for (std::unique_ptr<CheckNode>& child : node->children) pending.push_back(std::move(child));
            node->children.clear();
        }
    }
};

// The first attribute of that name (the one the player reads), or null.
const CheckAttribute* check_attribute(const CheckNode* node, const char* name);

// Parses like xml_parse and appends the XML hazards it meets to `out`.
std::unique_ptr<CheckNode> check_xml_parse(const std::string& text, std::vector<CheckDiagnostic>* out);

// Line and column (1-based, columns in UTF-8 characters) of a byte offset.
struct CheckLines {
    const std::string* text;
    std::vector<size_t> starts;
    explicit CheckLines(const std::string& source);
    void locate(size_t offset, int32_t* line, int32_t* column) const;
};
