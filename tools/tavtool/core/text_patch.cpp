// Text patches applied in one pass and undone by their inverse. Depends on
// the C++ library only.
#include "core/text_patch.h"

bool text_patches_fit(std::span<const TextPatch> patches, size_t size) {
    size_t end = 0;
    for (const TextPatch& p : patches) {
        if (p.offset < end || p.offset > size || p.length > size - p.offset) return false;
        end = p.offset + p.length;
    }
    return true;
}

std::string text_patches_apply(const std::string& text, std::span<const TextPatch> patches, bool* ok) {
    const bool fits = text_patches_fit(patches, text.size());
    if (ok) *ok = fits;
    if (!fits) return text;
    std::string out;
    size_t grown = text.size();
    for (const TextPatch& p : patches) grown += p.text.size();
    out.reserve(grown);
    size_t at = 0;
    for (const TextPatch& p : patches) {
        out.append(text, at, p.offset - at);
        out += p.text;
        at = p.offset + p.length;
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::vector<TextPatch> text_patches_inverse(const std::string& original, std::span<const TextPatch> patches) {
    std::vector<TextPatch> inverse;
    inverse.reserve(patches.size());
    // Where each patch's text lands in the patched text: its offset moved by
    // what the patches before it added or took away.
    long long shift = 0;
    for (const TextPatch& p : patches) {
        const size_t landed = size_t((long long)(p.offset) + shift);
        inverse.push_back(TextPatch{landed, p.text.size(), original.substr(p.offset, p.length)});
        shift += (long long)(p.text.size()) - (long long)(p.length);
    }
    return inverse;
}
