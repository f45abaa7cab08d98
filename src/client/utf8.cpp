/*
 * Checks and trims UTF-8 text and compares strings without regard to ASCII case. Validation and
 * trimming both rest on one strict decoder that reads a single character at a given byte and
 * refuses malformed input. The comparisons work on plain bytes and decode nothing.
 */
#include "client/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostwend::client {

namespace {

struct Decoded {
    std::uint32_t code_point = 0;
    std::size_t length = 0;
};

// Needs i < s.size(), since the lead byte is read unchecked. That byte gives the length and the
// top bits, and each continuation byte adds six more: E2 82 AC goes 0x2, 0x82, 0x20AC.
std::optional<Decoded> decode_at(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return Decoded{b, 1};
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        // Continuation bytes (0x80 to 0xBF) and 0xF8 and above cannot start a character.
        return std::nullopt;
    }
    if (i + len > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    const std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    // The minimum for the length rejects overlong forms: C0 80 decodes to 0, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return Decoded{cp, len};
}

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto d = decode_at(text, i);
        if (!d) return false;
        i += d->length;
    }
    return true;
}

// The result is a view into the caller's storage, so it lives no longer than that. Malformed bytes
// at either end stop the trimming there.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const auto d = decode_at(text, 0);
        if (!d || !is_white_space(d->code_point)) break;
        text.remove_prefix(d->length);
    }
    while (!text.empty()) {
        // Step back to the start of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
        const auto d = decode_at(text, start);
        // The decoded character must end exactly at the end of the text; after "A" and a stray
        // 0x80 the step back lands on "A", whose length 1 falls short of 2.
        if (!d || start + d->length != text.size() || !is_white_space(d->code_point)) break;
        text.remove_suffix(d->length);
    }
    return text;
}

// Only `text` is folded, so `lower` must hold no capitals or it cannot match. Bytes outside A to Z
// compare exactly.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    // The size test comes first because the subtraction would otherwise wrap and substr would
    // throw.
    return text.size() >= lower.size() && equals_ignoring_ascii_case(text.substr(text.size() - lower.size()), lower);
}

}  // namespace ostwend::client
