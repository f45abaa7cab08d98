#pragma once

// The game's native text encoding: ASCII and half-width katakana as single bytes, every other character the game's
// fonts hold as a two-byte code, high byte first.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostwend::data {

inline constexpr std::size_t NATIVE_CODE_TABLE_SIZE = 0x10000;

/// The native code of each character U+0000 to U+FFFF; 0 where it has none (ASCII among them). A code below
/// 0x100 is one byte.
extern const std::array<std::uint16_t, NATIVE_CODE_TABLE_SIZE> NATIVE_CODE_TABLE;

/// The native bytes of UTF-8 text. Characters without a code become '?'; characters of U+F0000 to U+10FFFF carry a
/// raw two-byte code in their low 16 bits. Never fails: each byte of a malformed UTF-8 sequence becomes '?'.
std::string encode_native_text(std::string_view text);

}  // namespace ostwend::data
