/*
 * Splits a fixed-size text field at its first zero byte, then checks the text and the padding
 * separately.
 */
#include "protocol/padded_text.hpp"

#include "data/core/utf8.hpp"

#include <algorithm>

namespace ostwend::protocol {

std::size_t padded_text_length(std::span<const std::uint8_t> bytes) {
    const auto nul = std::ranges::find(bytes, std::uint8_t{0});
    return static_cast<std::size_t>(nul - bytes.begin());
}

bool padded_text_valid(std::span<const std::uint8_t> bytes) {
    const std::size_t n = padded_text_length(bytes);
    const auto text = bytes.first(n);
    if (!data::is_valid_utf8(text)) return false;
    if (std::ranges::any_of(text, [](std::uint8_t b) { return b < 0x20 || b > 0x7E; })) return false;
    // A field without a NUL leaves an empty tail here and passes; "AB", NUL, "C" fails on the C.
    return std::ranges::all_of(bytes.subspan(n), [](std::uint8_t b) { return b == 0; });
}

}  // namespace ostwend::protocol
