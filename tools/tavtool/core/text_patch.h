// Text patches: a change to a text as plain records, each replacing `length`
// bytes at `offset` of the original text with `text`. A list of patches is
// made against one original text, sorted by offset, with no two overlapping,
// so that it applies in one pass, an editor can take it as one edit, and its
// inverse undoes it. Pure; the document index's renumbering makes them and
// `tavtool renumber`, the language server and the studio apply them.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <vector>

struct TextPatch {
    size_t offset = 0;   // bytes into the original text
    size_t length = 0;   // bytes replaced (0: an insertion)
    std::string text;    // what replaces them
};

// Whether the patches fit a text of `size` bytes: each inside it, in order of
// offset, each starting at or after the end of the one before (insertions at
// one offset apply in list order).
bool text_patches_fit(std::span<const TextPatch> patches, size_t size);

// The text with the patches applied; empty-handed (the text unchanged) when
// they do not fit, with `ok` false.
std::string text_patches_apply(const std::string& text, std::span<const TextPatch> patches, bool* ok = nullptr);

// The patches that turn the patched text back into `original` (the text the
// patches were made against); they fit the patched text.
std::vector<TextPatch> text_patches_inverse(const std::string& original, std::span<const TextPatch> patches);
