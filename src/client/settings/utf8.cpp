/*
 * Trims Unicode white space from text and compares text with ASCII words without regard to case.
 * It works on views throughout, so nothing is copied and a trimmed result lives only as long as
 * the text given.
 */
#include "client/settings/utf8.hpp"

#include "data/core/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace ostwend::client {

namespace {

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const auto d = data::utf8_char_at(text, 0);
        if (!d || !is_white_space(d->code_point)) break;
        text.remove_prefix(d->length);
    }
    while (!text.empty()) {
        // Step back to the start of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
        // The decoded character must end exactly where the text ends, else trimming stops. For
        // U+3000, bytes E3 80 80, the loop steps back two bytes and all three go.
        const auto d = data::utf8_char_at(text, start);
        if (!d || start + d->length != text.size() || !is_white_space(d->code_point)) break;
        text.remove_suffix(d->length);
    }
    return text;
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only text is folded, so a capital letter in lower never matches.
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() && equals_ignoring_ascii_case(text.substr(text.size() - lower.size()), lower);
}

}  // namespace ostwend::client
