/*
 * Converts UTF-8 to the game's native bytes in one pass. encode_native_text copies ASCII directly
 * and has native_text_scalar decode and check everything else, then looks the character up in
 * NATIVE_CODE_TABLE or unpacks a raw code. Bad input never stops the pass: it yields a question
 * mark and moves on.
 */
#include "data/tables/native_text.hpp"

namespace ostwend::data {
namespace {

constexpr char NATIVE_TEXT_UNKNOWN = '?';

// The scalar value of the UTF-8 sequence at text[at], and its length; length 0 for a malformed sequence
// (truncated, overlong, a surrogate, beyond U+10FFFF or a stray continuation byte).
struct NativeTextScalar {
    char32_t value = 0;
    std::size_t length = 0;
};

// Needs at < text.size(), since the lead byte is read before the length check.
NativeTextScalar native_text_scalar(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // Leads 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 only values beyond
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    } else {
        return {};
    }
    if (text.size() - at < length) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0u) != 0x80u) return {};
        // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
        value = value << 6 | (byte(k) & 0x3Fu);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, length};
}

}  // namespace

std::string encode_native_text(std::string_view text) {
    std::string out;
    // Enough for the whole result, as no character grows: two or more UTF-8 bytes give at most two
    // native ones.
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++at;
            continue;
        }
        const NativeTextScalar c = native_text_scalar(text, at);
        if (c.length == 0) {
            out.push_back(NATIVE_TEXT_UNKNOWN);
            ++at;
            continue;
        }
        at += c.length;
        if (c.value > 0xEFFFF) {
            // Both bytes are written even if the high one is 0; U+F889F gives 88 9F.
            out.push_back(static_cast<char>((c.value >> 8) & 0xFF));
            out.push_back(static_cast<char>(c.value & 0xFF));
        } else if (c.value >= 0x10000) {
            out.push_back(NATIVE_TEXT_UNKNOWN);
        } else {
            // The branches above leave only values below 0x10000, so the index fits the table.
            const std::uint16_t code = NATIVE_CODE_TABLE[c.value];
            if (code == 0) {
                out.push_back(NATIVE_TEXT_UNKNOWN);
            } else if (code < 0x100) {
                out.push_back(static_cast<char>(code));
            } else {
                out.push_back(static_cast<char>(code >> 8));
                out.push_back(static_cast<char>(code & 0xFF));
            }
        }
    }
    return out;
}

}  // namespace ostwend::data
