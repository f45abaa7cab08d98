/*
 * Turns bytes into hexadecimal text by table lookup, one nibble at a time: 0xab appends "a", then
 * "b".
 */
#include "data/core/hex_text.hpp"

namespace ostwend::data {

std::string to_hex_string(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text += DIGITS[b >> 4];
        text += DIGITS[b & 0x0f];
    }
    return text;
}

}  // namespace ostwend::data
